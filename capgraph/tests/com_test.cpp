// The component as its clients meet it: created by the class identifier
// that the model file names, loaded from its registration. This program
// links neither the component nor the libraries it brings, so their start
// runs on the load, as in a client.
#include "capgraph/capgraph.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/com/server.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

namespace {

// SetUp prepares a temporary machine root, starts COM and takes the class identifier from
// qualtab.dll, loaded at run time. The component is not created here: each test does that itself,
// because one of them needs the creation to fail.
class CapgraphCom : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    tavisk::testing::Library Qualtab("qualtab.dll");
    ASSERT_TRUE(Qualtab.loaded());
    // The function is reached through the loaded library since the program does not link it. The
    // identifier is copied into the fixture, where it outlives the local Library.
    ASSERT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetQvxcomGUID)(&Clsid), 0);
  }
  void TearDown() override {
    // COM is shut down while the temporary machine root is still there.
    CoUninitialize();
    TempMachineRoot::TearDown();
  }
  GUID Clsid{};
};

// A successful query adds a reference that the caller must release. A failed one is reported and
// returns null, so callers check the pointer before using it.
template <class I> I *query(IUnknown *Unknown, REFIID Iid) {
  I *Out = nullptr;
  EXPECT_EQ(Unknown->QueryInterface(Iid, reinterpret_cast<void **>(&Out)), S_OK);
  return Out;
}

} // namespace

// Creates the component as a plain filter, queries the six interfaces from it, checks known
// answers through them, and finally releases everything to see the object count return to its
// start.
TEST_F(CapgraphCom, TheModelsClassIsTheComponentWithItsSixInterfaces) {
  EXPECT_TRUE(IsEqualGUID(Clsid, CLSID_Capgraph));
  // Taken before the creation, so that a reference left over at the end shows as a higher count.
  long Before = tavisk::com::liveObjects();
  IBaseFilter *Filter = nullptr;
  ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  IEnumPins *Pins = nullptr;
  ASSERT_EQ(Filter->EnumPins(&Pins), S_OK);
  IPin *Pin = nullptr;
  EXPECT_EQ(Pins->Next(1, &Pin, nullptr), S_FALSE); // no pins
  Pins->Release();

  auto *Capgraph = query<ICapgraph>(Filter, IID_ICapgraph);
  auto *Tuner = query<IQvxlTVTuner>(Filter, IID_IQvxlTVTuner);
  auto *Capsule = query<IQvxlVideoCapsule>(Filter, IID_IQvxlVideoCapsule);
  auto *Mixer = query<IQvxlMixer>(Filter, IID_IQvxlMixer);
  auto *Inputs = query<IQvxlInputInfo>(Filter, IID_IQvxlInputInfo);
  auto *Hardware = query<IQvxlHardwareInfo>(Filter, IID_IQvxlHardwareInfo);
  ASSERT_TRUE(Capgraph && Tuner && Capsule && Mixer && Inputs && Hardware);

  // Slots in order: a call through each interface lands where it should.
  struct Constant {
    // Lambdas without captures convert to plain function pointers, which lets one table hold calls
    // to different methods.
    HRESULT (*Call)(IQvxlHardwareInfo *, DWORD *);
    DWORD Value;
    HRESULT Result;
  } const Constants[] = {
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue1(V); }, 0, S_OK},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue2(V); }, 0, S_OK},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue4(V); }, 0, S_OK},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->IsChannelAvailable(3, V); }, 1, S_OK},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue7(3, V); }, 1, S_OK},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue8(V); }, 0, E_FAIL},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue9(V); }, 0, E_FAIL},
      {[](IQvxlHardwareInfo *H, DWORD *V) { return H->GetHardwareValue10(V); }, 0, E_FAIL},
  };
  for (const Constant &C : Constants) {
    // 77 is not an expected value, so each row proves that the method wrote its output. The rows
    // with E_FAIL expect 0: a failing call still clears the value.
    DWORD Value = 77;
    EXPECT_EQ(C.Call(Hardware, &Value), C.Result);
    EXPECT_EQ(Value, C.Value);
  }
  DWORD A = 7, B = 7;
  EXPECT_EQ(Hardware->GetHardwareValue3(&A, &B), S_OK);
  // Both outputs are checked as one number: 1 and 1 give 11, while the untouched 7 and 7 would
  // give 77.
  EXPECT_EQ(A * 10 + B, 11u);
  EXPECT_EQ(Hardware->GetHardwareValue5(&A, &B), S_OK);
  // The pair still held 1 and 1 from the call before, so a 0 here means that both were written.
  EXPECT_EQ(A * 10 + B, 0u);

  DWORD Count = 0;
  EXPECT_EQ(Inputs->GetInputNum(&Count), S_OK);
  EXPECT_EQ(Count, 4u);
  InputRecord Tv;
  ASSERT_EQ(Inputs->GetInputInfo(1, &Tv), S_OK);
  EXPECT_EQ(Tv.ApplicationDisp, "TV");
  EXPECT_EQ(Tv.CrossbarVideoName, "Video Tuner In");

  // The TV server client joins without a window. The calls up to ExitCapgraph, which names the
  // same client, run with no graph built.
  ASSERT_EQ(Capgraph->InitCapgraph(nullptr, CAPGRAPH_CLIENT_TVSERVER), S_OK);
  COLORKEY Key{};
  EXPECT_EQ(Tuner->GetColorKey(&Key), S_OK); // no renderer yet
  EXPECT_EQ(Key.KeyType, DWORD(CK_RGB));
  EXPECT_EQ(Key.LowColorValue, 0x100010u);
  EXPECT_EQ(Capsule->GetColorKey(&Key), S_OK);
  // An arbitrary handle that is not null, so the null found afterwards must come from the call,
  // even though it fails.
  HWND Window = reinterpret_cast<HWND>(3);
  EXPECT_EQ(Tuner->GetWindowHandle(&Window), E_POINTER); // the windowless renderer has none
  EXPECT_EQ(Window, nullptr);
  EXPECT_EQ(Tuner->GetWindowHandle(nullptr), E_POINTER);
  EXPECT_EQ(Tuner->ChannelConfig(nullptr), E_FAIL); // the export's answer without a channel table
  DWORD Seconds = 0;
  EXPECT_EQ(Capgraph->get_MAXRecordingTime(&Seconds), S_OK);
  // 43200 seconds are 12 hours.
  EXPECT_EQ(Seconds, 43200u);
  EXPECT_EQ(Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_TVSERVER), S_OK);

  // The element type is spelled out because six different pointer types give the compiler no
  // common type to deduce. Filter holds a seventh reference, released separately.
  for (IUnknown *I : std::initializer_list<IUnknown *>{Capgraph, Tuner, Capsule, Mixer, Inputs, Hardware})
    I->Release();
  Filter->Release();
  EXPECT_EQ(tavisk::com::liveObjects(), Before);
}

// SetUp has already read the class identifier while the resource path was present, so removing the
// path affects only the creation that follows.
TEST_F(CapgraphCom, WithoutTheResourcePathNothingLoads) {
  HKEY Suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, 0, KEY_ALL_ACCESS, &Suite), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(Suite, "RESOURCEPATH"), ERROR_SUCCESS);
  RegCloseKey(Suite);
  IBaseFilter *Filter = nullptr;
  EXPECT_TRUE(FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void **>(&Filter))));
  EXPECT_EQ(Filter, nullptr);
  // GetModuleHandle only looks a module up and never loads one. Null for both names shows that the
  // failed start left neither library in the process.
  EXPECT_EQ(GetModuleHandle("capgraph.dll"), nullptr);
  EXPECT_EQ(GetModuleHandle("tunerprefs.dll"), nullptr);
}
