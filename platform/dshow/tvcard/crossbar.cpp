// The crossbar: five inputs (tuner, composite and S-video pictures, tuner
// and line sound) and two outputs to the decoder. Its routes are the card's:
// a route set in one graph holds for every graph, at once.
#include "platform/dshow/tvcard/devices.h"

#include <new>

namespace tavisk::tvcard {

namespace {

// One row per pin, indexed by the pin's number within its direction.
struct CrossbarPinRow {
  const char *Name;
  long PhysicalType;
  long Related; // the pin of the same socket in the other medium
};

// Rows must follow the order of CrossbarInput. The relation is not symmetric: composite and
// S-video both name the line input, which can name only one back and names composite.
const CrossbarPinRow InputRows[XbarInputCount] = {
    {"Video Tuner In", PhysConn_Video_Tuner, XbarAudioTunerIn},
    {"Video Composite In", PhysConn_Video_Composite, XbarAudioLineIn},
    {"Video SVideo In", PhysConn_Video_SVideo, XbarAudioLineIn},
    {"Audio Tuner In", PhysConn_Audio_Tuner, XbarVideoTunerIn},
    {"Audio Line In", PhysConn_Audio_Line, XbarVideoCompositeIn},
};
// Rows must follow the order of CrossbarOutput, which also indexes CardState::Route.
const CrossbarPinRow OutputRows[XbarOutputCount] = {
    {"Video Decoder Out", PhysConn_Video_VideoDecoder, XbarAudioDecoderOut},
    {"Audio Decoder Out", PhysConn_Audio_AudioDecoder, XbarVideoDecoderOut},
};

constexpr int PinCount = int(XbarInputCount) + int(XbarOutputCount);

// Relies on the PhysConn numbering, where the video connectors come before the audio ones, which
// start at the audio tuner.
bool isVideo(long PhysicalType) { return PhysicalType < PhysConn_Audio_Tuner; }

// Holds no routes of its own: Route writes them to the shared card state, and SignalAt reads them
// afresh on each call, so a change shows without reconnecting pins. Signals are pulled from
// downstream: a filter asks for an output, and the crossbar follows the route to an input and on
// to whatever is wired there.
class Crossbar final : public DeviceFilter, public IAMCrossbar, public ITaviskAnalogSource {
public:
  explicit Crossbar(LPUNKNOWN Outer)
      : DeviceFilter("Crossbar", Outer, &Lock, CLSID_TaviskCrossbar),
        Inputs{{this, &Lock, InputRows[0].Name, PINDIR_INPUT, MEDIATYPE_AnalogVideo},
               {this, &Lock, InputRows[1].Name, PINDIR_INPUT, MEDIATYPE_AnalogVideo},
               {this, &Lock, InputRows[2].Name, PINDIR_INPUT, MEDIATYPE_AnalogVideo},
               {this, &Lock, InputRows[3].Name, PINDIR_INPUT, MEDIATYPE_AnalogAudio},
               {this, &Lock, InputRows[4].Name, PINDIR_INPUT, MEDIATYPE_AnalogAudio}},
        Outputs{{this, &Lock, OutputRows[0].Name, PINDIR_OUTPUT, MEDIATYPE_AnalogVideo},
                {this, &Lock, OutputRows[1].Name, PINDIR_OUTPUT, MEDIATYPE_AnalogAudio}} {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IAMCrossbar)
      return GetInterface(static_cast<IAMCrossbar *>(this), Object);
    if (Iid == IID_ITaviskAnalogSource)
      return GetInterface(static_cast<ITaviskAnalogSource *>(this), Object);
    return DeviceFilter::NonDelegatingQueryInterface(Iid, Object);
  }
  int GetPinCount() override { return PinCount; }
  // Inputs are pins 0 to 4 and outputs 5 and 6. The outputs must keep their order, because
  // signalInto counts output pins to get the index it hands to SignalAt: pin 6 becomes output 1.
  CBasePin *GetPin(int Index) override {
    if (Index >= 0 && Index < XbarInputCount)
      return &Inputs[Index];
    if (Index >= XbarInputCount && Index < PinCount)
      return &Outputs[Index - XbarInputCount];
    return nullptr;
  }

  // An output carries what reaches its routed input; a plugged socket
  // carries a source of its own.
  STDMETHODIMP SignalAt(int OutputIndex, int Depth, AnalogSignal *Signal) override {
    *Signal = AnalogSignal();
    if (OutputIndex < 0 || OutputIndex >= XbarOutputCount)
      return E_INVALIDARG;
    int32_t Input = state().Route[OutputIndex].load();
    // An output routed to nothing (-1) is valid and reports the empty signal.
    if (Input < 0 || Input >= XbarInputCount)
      return S_OK;
    // The tuner inputs have no source here, so the question goes to the filter wired to the pin.
    // Passing Depth on lets signalInto end a loop of wires.
    if (Input == XbarVideoTunerIn || Input == XbarAudioTunerIn) {
      *Signal = signalInto(&Inputs[Input], Depth);
    } else {
      DWORD Plugged = settings().ExternalSources;
      DWORD Socket = Input == XbarVideoCompositeIn ? PluggedComposite
                     : Input == XbarVideoSVideoIn  ? PluggedSVideo
                                                   : PluggedLineAudio;
      Signal->Present = (Plugged & Socket) != 0;
    }
    // Set after signalInto, whose result replaces the whole structure. It names the crossbar's own
    // connector, even when no signal is present.
    Signal->Input = InputRows[Input].PhysicalType;
    return S_OK;
  }

  // The trailing underscores keep the parameters from hiding the pin arrays.
  STDMETHODIMP get_PinCounts(long *Outputs_, long *Inputs_) override {
    if (!Outputs_ || !Inputs_)
      return E_POINTER;
    *Outputs_ = XbarOutputCount;
    *Inputs_ = XbarInputCount;
    return S_OK;
  }
  // Video goes only to video and sound only to sound: output 0 with input 3 gives S_FALSE, a
  // refusal that is still a success code. Input -1 disconnects and suits either output.
  STDMETHODIMP CanRoute(long Output, long Input) override {
    if (Output < 0 || Output >= XbarOutputCount || Input < -1 || Input >= XbarInputCount)
      return E_INVALIDARG;
    if (Input == -1)
      return S_OK;
    return isVideo(OutputRows[Output].PhysicalType) == isVideo(InputRows[Input].PhysicalType) ? S_OK : S_FALSE;
  }
  STDMETHODIMP Route(long Output, long Input) override {
    HRESULT Result = CanRoute(Output, Input);
    // SUCCEEDED would let S_FALSE through, so anything but S_OK stops here and a mismatch becomes
    // E_FAIL.
    if (Result != S_OK)
      return FAILED(Result) ? Result : E_FAIL;
    // Changes this output alone; sound does not follow the picture, so a caller who wants both
    // must route the related pins too.
    state().Route[Output] = int32_t(Input);
    return S_OK;
  }
  // Gives -1 for an output that is routed to nothing.
  STDMETHODIMP get_IsRoutedTo(long Output, long *Input) override {
    if (!Input)
      return E_POINTER;
    if (Output < 0 || Output >= XbarOutputCount)
      return E_INVALIDARG;
    *Input = state().Route[Output].load();
    return S_OK;
  }
  STDMETHODIMP get_CrossbarPinInfo(BOOL IsInput, long Index, long *Related, long *PhysicalType) override {
    if (!Related || !PhysicalType)
      return E_POINTER;
    long Count = IsInput ? long(XbarInputCount) : long(XbarOutputCount);
    if (Index < 0 || Index >= Count)
      return E_INVALIDARG;
    // Related is numbered on the same side as Index: an input names an input, an output names an
    // output.
    const CrossbarPinRow &Row = IsInput ? InputRows[Index] : OutputRows[Index];
    *Related = Row.Related;
    *PhysicalType = Row.PhysicalType;
    return S_OK;
  }

private:
  // Declared before the pins, which hold its address, so it is built before them and destroyed
  // after them.
  CCritSec Lock;
  AnalogPin Inputs[XbarInputCount];
  AnalogPin Outputs[XbarOutputCount];
};

} // namespace

// Returns null when memory runs out; the HRESULT argument is left untouched.
CUnknown *createCrossbar(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) Crossbar(Outer); }

} // namespace tavisk::tvcard
