// The outside hook of models 6 and 7: which object is asked, with what, and
// that unloading takes the registration back from the same object.
#include "setup/tunerprefs/outside_hook.h"

#include "tools/testing/temp_machine_root.h"

#include "platform/com/com.h"

#include <optional>
#include <string>
#include <vector>

namespace tunerprefs {
namespace {

// Registers fake class objects under the two GUIDs below, calls registerOutsideHook and
// unregisterOutsideHook, and compares the calls each fake recorded. The fake is its own class
// factory, so whichever way it is reached, the calls end up in one list. When both are there only
// the main one is called and the state is 2; the older one alone gives 1, and no registration
// gives 0.
DEFINE_GUID(MainHook, 0x14A55B35, 0x246A, 0x11D3, 0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);
DEFINE_GUID(OlderHook, 0xFB99C639, 0xB3F9, 0x11D2, 0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);

// A hook object that records its calls as "member: args".
class FakeHook final : public IDispatch, public IClassFactory {
public:
  std::vector<std::string> Calls;

  // Both bases bring their own IUnknown, so IID_IUnknown must lead to one fixed base, here
  // IDispatch, to keep the object's identity.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IDispatch))
      *Object = static_cast<IDispatch *>(this);
    else if (IsEqualGUID(Iid, IID_IClassFactory))
      *Object = static_cast<IClassFactory *>(this);
    else
      return *Object = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The counts are constants because the object lives on the test's stack and must not delete
  // itself.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID Iid, void **Object) override {
    // Hands out this same object instead of a new one, so the test can read the calls from it.
    return QueryInterface(Iid, Object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override { return *Count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID, LCID, WORD, DISPPARAMS *Params, VARIANT *, EXCEPINFO *,
                                   UINT *) override {
    std::string Call = std::to_string(Member) + ":";
    // IDispatch passes arguments last first, so counting down restores the order of the call: with
    // three it visits 2, 1, 0. With none the record is just the member, as in "2:".
    for (UINT I = Params ? Params->cArgs : 0; I-- > 0;) {
      const VARIANT &A = Params->rgvarg[I];
      Call += " " + (A.vt == VT_BSTR ? std::string(A.bstrVal) : A.vt == VT_I4 ? std::to_string(A.lVal) : "?");
    }
    Calls.push_back(Call);
    return S_OK;
  }
};

struct Registered {
  // The cast picks one of the two IUnknown bases; without it the conversion would be ambiguous.
  Registered(const CLSID &Class, FakeHook &Hook) {
    CoRegisterClassObject(Class, static_cast<IDispatch *>(&Hook), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie);
  }
  ~Registered() { CoRevokeClassObject(Cookie); }
  DWORD Cookie = 0;
};

class OutsideHook : public tavisk::testing::TempMachineRoot {};

TEST_F(OutsideHook, ModelsSixAndSevenRegisterWithTheFirstObjectThereAndTakeItBack) {
  // A made-up handle: 0x1234 is the 4660 expected as the first argument.
  const HINSTANCE Library = reinterpret_cast<HINSTANCE>(0x1234);
  const std::string Thread = std::to_string(LONG(GetCurrentThreadId()));
  struct Case {
    const char *Name;
    int Code;
    bool Main, Older;
    int State;
    std::vector<std::string> MainCalls, OlderCalls;
  } Cases[] = {
      {"another model", 1, true, true, 0, {}, {}},
      {"both objects", 6, true, true, 2, {"1: 4660 " + Thread + " Vidmora", "2:"}, {}},
      {"the older only", 7, false, true, 1, {}, {"1: 4660 77", "2:"}},
      {"neither", 6, false, false, 0, {}, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Declared before the registrations, so these are revoked before the objects they point to are
    // destroyed.
    FakeHook Main, Older;
    std::optional<Registered> MainClass, OlderClass;
    if (C.Main)
      MainClass.emplace(MainHook, Main);
    if (C.Older)
      OlderClass.emplace(OlderHook, Older);
    // The 77 comes back as the second argument of the older object's call; the main object gets
    // the thread id there instead.
    registerOutsideHook(C.Code, Library, nullptr, 77);
    EXPECT_EQ(outsideHookState(), C.State);
    // Once registered, later calls leave it alone.
    registerOutsideHook(C.Code, Library, nullptr, 77);
    unregisterOutsideHook();
    // The state outlives a case, so it has to be back at 0 before the next one starts.
    EXPECT_EQ(outsideHookState(), 0);
    EXPECT_EQ(Main.Calls, C.MainCalls);
    EXPECT_EQ(Older.Calls, C.OlderCalls);
  }
}

} // namespace
} // namespace tunerprefs
