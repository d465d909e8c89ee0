// The crossbar control on the card's own crossbar, and on a crossbar that
// has no video decoder output.
#include "capgraph/crossbar_ctrl.h"
#include "platform/dshow/tvcard/card.h"
#include "tools/testing/temp_machine_root.h"

using namespace capgraph;

namespace {

// Two inputs routed nowhere, one audio output: no output of type 12.
struct AudioOnlyCrossbar : IAMCrossbar {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  // The object lives on the test's stack, so the counts are constant and Release never deletes it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE get_PinCounts(long *Outputs, long *Inputs) override {
    *Outputs = 1;
    *Inputs = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CanRoute(long, long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Route(long, long) override { return S_OK; }
  // Input 1 is the answer for whichever output is asked about; the test finds it again as the
  // routed audio input.
  HRESULT STDMETHODCALLTYPE get_IsRoutedTo(long, long *Input) override {
    *Input = 1;
    return S_OK;
  }
  // Input 0 is the video tuner and any other input the audio tuner. Every output is an audio
  // decoder, so a search for a video decoder output finds nothing.
  HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL IsInput, long Index, long *Related, long *Type) override {
    *Related = 0;
    *Type = IsInput ? (Index == 0 ? PhysConn_Video_Tuner : PhysConn_Audio_Tuner) : PhysConn_Audio_AudioDecoder;
    return S_OK;
  }
};

// The card's crossbar is created through COM and needs the temporary machine root; the test with
// the hand-made crossbar does without it.
class CrossbarCtrlTest : public tavisk::testing::TempMachineRoot {};

} // namespace

TEST_F(CrossbarCtrlTest, ListsTheCardsPinsAndFindsTheRouting) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IBaseFilter *Filter = nullptr;
  ASSERT_EQ(CoCreateInstance(tavisk::tvcard::CLSID_TaviskCrossbar, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  IAMCrossbar *Crossbar = nullptr;
  ASSERT_EQ(Filter->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void **>(&Crossbar)), S_OK);
  {
    // The inner block ends the control's life before the crossbar and the filter are released and
    // COM is shut down.
    CCrossbarCtrl Ctrl(nullptr);
    // Fills the list of pins that the lookups by name and index below depend on.
    ASSERT_EQ(Ctrl.GetAllPins(Filter), S_OK);
    struct Case {
      const char *Name;
      long Index;
    } const Cases[] = {{"Video Tuner In", 0},    {"video svideo in", 2}, {"AUDIO LINE IN", 4},
                       {"Video Decoder Out", -1}, {"", -1},               {"Video Tuner", -1}};
    // Case does not matter, but the whole name must match: "video svideo in" gives 2 and the
    // shortened "Video Tuner" gives -1. The name of an output is not found among the inputs.
    for (const Case &C : Cases)
      EXPECT_EQ(Ctrl.InputIndexOfName(C.Name), C.Index) << C.Name;
    EXPECT_EQ(Ctrl.NameOfInputIndex(3).value_or("none"), "Audio Tuner In");
    EXPECT_FALSE(Ctrl.NameOfInputIndex(5).has_value());
    EXPECT_EQ(Ctrl.InputPinOfType(Crossbar, PhysConn_Audio_Tuner), 3);
    EXPECT_EQ(Ctrl.OutputPinOfType(Crossbar, PhysConn_Audio_AudioDecoder), 1);
    // Route takes the output first: output 0 now receives input 1, which the next two checks read
    // back as an index and as a name.
    ASSERT_EQ(Crossbar->Route(0, 1), S_OK);
    EXPECT_EQ(Ctrl.RoutedVideoInput(Crossbar), 1);
    EXPECT_EQ(Ctrl.RoutedVideoInputName(Crossbar).value_or("none"), "Video Composite In");
    IPin *Pin = nullptr;
    EXPECT_EQ(Ctrl.OutputPin(1, &Pin), 0);
    ASSERT_NE(Pin, nullptr);
    // OutputPin hands out a reference that the caller has to release.
    Pin->Release();
    EXPECT_EQ(Ctrl.OutputPin(2, &Pin), -1);
  }
  Crossbar->Release();
  Filter->Release();
  CoUninitialize();
}

TEST(CrossbarCtrl, NoVideoDecoderOutputGivesNoRoutedVideoInput) {
  AudioOnlyCrossbar Crossbar;
  CCrossbarCtrl Ctrl(nullptr);
  // -1 stands for no input, since 0 is a valid index. The variant that returns a name gives an
  // empty optional instead.
  EXPECT_EQ(Ctrl.RoutedVideoInput(&Crossbar), -1);
  EXPECT_FALSE(Ctrl.RoutedVideoInputName(&Crossbar).has_value());
  EXPECT_EQ(Ctrl.RoutedAudioInput(&Crossbar), 1);
  // GetAllPins was never called on this control, so the search by type works from the crossbar
  // passed in.
  EXPECT_EQ(Ctrl.InputPinOfType(&Crossbar, PhysConn_Audio_Tuner), 1);
}
