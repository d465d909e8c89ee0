/*
 * Answers COM calls from one global script and notes each call to an interface method by name. The
 * factory makes a new component for each creation, and the component hands out one of its five
 * parts for each interface asked for, unless the script refuses that one. Methods of the parts go
 * through fakeAnswer, which records the name and looks up the result; a few also copy values from
 * the script to the caller. Because the script is read at call time, a test can change the answers
 * of a component that is already bound.
 */
#include "tvdeck/capgraph/tests/fake_component.h"

#include <algorithm>

namespace tvdeck::test {

namespace {

// The base filter wants a class id of its own; this one is passed whichever class the component
// was created under.
DEFINE_GUID(CLSID_FakeNone, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

FakeScript Script;

// The call is noted before the result is looked up, so calls that are scripted to fail are counted
// too.
HRESULT noted(const char *Method) {
  Script.Calls.emplace_back(Method);
  const auto Found = Script.Results.find(Method);
  return Found == Script.Results.end() ? S_OK : Found->second;
}

} // namespace

FakeScript &fakeScript() { return Script; }
// Assigns to the same object, so references from fakeScript() stay valid and components already
// made see the defaults at once.
void resetFakeScript() { Script = FakeScript{}; }

size_t FakeScript::count(const std::string &Method) const { return size_t(std::count(Calls.begin(), Calls.end(), Method)); }

// Every part passes its IUnknown calls to the component. The five interfaces so share one
// reference count and one identity, and any of them can be reached from any other, as COM requires
// of one object.
STDMETHODIMP FakeCapgraphPart::QueryInterface(REFIID Iid, void **Object) { return Owner.QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) FakeCapgraphPart::AddRef() { return Owner.AddRef(); }
STDMETHODIMP_(ULONG) FakeCapgraphPart::Release() { return Owner.Release(); }
STDMETHODIMP FakeTVTunerPart::QueryInterface(REFIID Iid, void **Object) { return Owner.QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) FakeTVTunerPart::AddRef() { return Owner.AddRef(); }
STDMETHODIMP_(ULONG) FakeTVTunerPart::Release() { return Owner.Release(); }
STDMETHODIMP FakeVideoCapsulePart::QueryInterface(REFIID Iid, void **Object) { return Owner.QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) FakeVideoCapsulePart::AddRef() { return Owner.AddRef(); }
STDMETHODIMP_(ULONG) FakeVideoCapsulePart::Release() { return Owner.Release(); }
STDMETHODIMP FakeMixerPart::QueryInterface(REFIID Iid, void **Object) { return Owner.QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) FakeMixerPart::AddRef() { return Owner.AddRef(); }
STDMETHODIMP_(ULONG) FakeMixerPart::Release() { return Owner.Release(); }
STDMETHODIMP FakeHardwareInfoPart::QueryInterface(REFIID Iid, void **Object) { return Owner.QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) FakeHardwareInfoPart::AddRef() { return Owner.AddRef(); }
STDMETHODIMP_(ULONG) FakeHardwareInfoPart::Release() { return Owner.Release(); }

HRESULT FakeCapgraphPart::ExitCapgraph(DWORD) { return fakeAnswer("ExitCapgraph"); }
// Only the recorder's client code gets the scripted window; any other gets null, still with the
// scripted result.
HRESULT FakeCapgraphPart::get_Hwnd(HWND *Window, DWORD Client) {
  *Window = Client == CAPGRAPH_CLIENT_RECORDER ? Script.Manager : nullptr;
  return fakeAnswer("get_Hwnd");
}
HRESULT FakeCapgraphPart::get_RecordingStatus(DWORD *Status) {
  *Status = Script.RecordingStatus;
  return fakeAnswer("get_RecordingStatus");
}
HRESULT FakeCapgraphPart::get_RecordingTapeID(DWORD *TapeID) {
  *TapeID = Script.RecordingTapeID;
  return fakeAnswer("get_RecordingTapeID");
}
// Only the low colour is filled in; the other fields of the key stay as the caller left them.
HRESULT FakeTVTunerPart::GetColorKey(COLORKEY *Key) {
  Key->LowColorValue = Script.TunerKey;
  return fakeAnswer("IQvxlTVTuner::GetColorKey");
}
HRESULT FakeVideoCapsulePart::GetColorKey(COLORKEY *Key) {
  Key->LowColorValue = Script.CapsuleKey;
  return fakeAnswer("IQvxlVideoCapsule::GetColorKey");
}
HRESULT FakeMixerPart::CloseMixer() { return fakeAnswer("CloseMixer"); }
HRESULT FakeHardwareInfoPart::IsChannelAvailable(DWORD, DWORD *Available) {
  const HRESULT Result = fakeAnswer("IsChannelAvailable");
  // Refusals come before the scripted result and leave Available untouched. With ChannelRefusals
  // at 3, three calls return E_FAIL and the fourth gives the scripted answer.
  if (Script.ChannelRefusals > 0) {
    --Script.ChannelRefusals;
    return E_FAIL;
  }
  *Available = Script.ChannelAvailable;
  return Result;
}
HRESULT FakeHardwareInfoPart::GetHardwareValue10(DWORD *Value) {
  *Value = Script.HardwareValue10;
  return fakeAnswer("GetHardwareValue10");
}

// Only the address of Lock goes to the base, because the member itself is constructed after it.
FakeComponent::FakeComponent(LPUNKNOWN Outer) : CBaseFilter("fake capture component", Outer, &Lock, CLSID_FakeNone) {}

HRESULT fakeAnswer(const char *Method) { return noted(Method); }

STDMETHODIMP FakeComponent::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // Built on each call because it points at the parts of this very object.
  const struct {
    const GUID &Iid;
    const char *Name;
    IUnknown *Part;
  } Parts[] = {
      {IID_ICapgraph, "ICapgraph", &Capgraph},       {IID_IQvxlTVTuner, "IQvxlTVTuner", &Tuner},
      {IID_IQvxlVideoCapsule, "IQvxlVideoCapsule", &Capsule}, {IID_IQvxlMixer, "IQvxlMixer", &Mixer},
      {IID_IQvxlHardwareInfo, "IQvxlHardwareInfo", &Hardware},
  };
  for (const auto &P : Parts) {
    if (Iid != P.Iid)
      continue;
    // Refusal covers these five interfaces alone; what the base filter offers cannot be refused
    // through the script.
    if (Script.Refused.count(P.Name)) {
      *Object = nullptr;
      return E_NOINTERFACE;
    }
    *Object = P.Part;
    // Goes through the part to the component's own count, so the caller's later Release on the
    // part balances it.
    P.Part->AddRef();
    return S_OK;
  }
  return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
}

namespace {

class FakeFactory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
      *Object = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a global that is never deleted, so nothing is counted and the returned numbers
  // are fixed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (Outer)
      return CLASS_E_NOAGGREGATION;
    auto *Made = new FakeComponent(nullptr);
    // Holds the new component during the query. If the query succeeds, the caller's reference is
    // the one left after the release below; if it is refused, that release is the last and deletes
    // the component.
    Made->NonDelegatingAddRef();
    const HRESULT Result = Made->NonDelegatingQueryInterface(Iid, Object);
    Made->NonDelegatingRelease();
    return Result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

FakeFactory Factory;

} // namespace

DWORD registerFakeComponent(REFCLSID Class) {
  DWORD Cookie = 0;
  // Multiple use keeps the class object available after the first creation, so one registration
  // serves all the binds of a test.
  if (CoRegisterClassObject(Class, &Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie) != S_OK)
    return 0;
  return Cookie;
}

// A cookie of 0, from a failed registration or one already revoked, is passed over.
void revokeFakeComponent(DWORD Cookie) {
  if (Cookie)
    CoRevokeClassObject(Cookie);
}

} // namespace tvdeck::test
