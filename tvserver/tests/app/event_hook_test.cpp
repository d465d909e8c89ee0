// The outside event hook: which class is asked, with what, and what the
// server says about a refusal. Fake hooks are registered in this process.
#include "tvserver/app/event_hook.h"
#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tvserver {
namespace {

// What the fake hook was called with: the arguments in the order given.
struct Call {
  DISPID Member = 0;
  std::vector<std::string> Args;
};

// One object plays both the class factory and the hook it makes: CreateInstance hands back the
// object itself, so the test can read the recorded calls straight from its local variable.
class FakeHook final : public IDispatch, public IClassFactory {
public:
  explicit FakeHook(LONG Answer) : Answer(Answer) {}
  std::vector<Call> Calls;
  LONG Answer;
  int Made = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    // Both bases derive from IUnknown, so the cast has to pick one; IUnknown is answered through
    // IDispatch, which gives the same pointer on every request.
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IDispatch))
      *Object = static_cast<IDispatch *>(this);
    else if (IsEqualGUID(Iid, IID_IClassFactory))
      *Object = static_cast<IClassFactory *>(this);
    else
      return *Object = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The counts are fixed because the object is a local of the test: a Release must not delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID Iid, void **Object) override {
    ++Made;
    return QueryInterface(Iid, Object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override { return *Count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID, LCID, WORD, DISPPARAMS *Params,
                                   VARIANT *Result, EXCEPINFO *, UINT *) override {
    Call C{Member, {}};
    // DISPPARAMS holds the arguments last first, so counting down restores the caller's order:
    // with three, rgvarg[2], then [1], then [0].
    for (UINT I = Params->cArgs; I-- > 0;) {
      const VARIANT &A = Params->rgvarg[I];
      // A type other than string or long is recorded as "?", which then fails the comparison with
      // the expected arguments.
      C.Args.push_back(A.vt == VT_BSTR ? std::string(A.bstrVal)
                                       : A.vt == VT_I4 ? std::to_string(A.lVal) : "?");
    }
    Calls.push_back(C);
    if (Result) {
      Result->vt = VT_I4;
      Result->lVal = Answer;
    }
    return S_OK;
  }
};

// Keeps a class registered for the lifetime of this object.
struct Registered {
  Registered(const CLSID &Class, FakeHook &Hook) {
    CoRegisterClassObject(Class, static_cast<IDispatch *>(&Hook), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &Cookie);
  }
  ~Registered() { CoRevokeClassObject(Cookie); }
  DWORD Cookie = 0;
};

class EventHookTest : public tavisk::testing::TempMachineRoot {};

TEST_F(EventHookTest, AsksTheFirstClassThatExistsAndShowsARefusal) {
  CoInitialize(nullptr);
  // The handle is cut to a LONG and written in decimal, the form Invoke gives a VT_I4 argument.
  const std::string Instance =
      std::to_string(LONG(reinterpret_cast<LONG_PTR>(GetModuleHandle(nullptr))));
  const std::string Thread = std::to_string(LONG(GetCurrentThreadId()));
  struct Case {
    const char *Name;
    bool New, Old;
    LONG Answer;
    std::vector<std::string> NewArgs, OldArgs;
    const char *Message; // "": none
  };
  // In "both" the older hook expects no arguments, which shows that it is not called once the
  // newer class exists. The older class gets two arguments, without the name.
  const Case Cases[] = {
      {"both", true, true, 0, {Instance, Thread, "Vidmora"}, {}, ""},
      {"the older only", false, true, 0, {}, {Instance, Thread}, ""},
      {"a refusal", true, false, 5, {Instance, Thread, "Vidmora"}, {},
       "Brevix cannot Hook(SetHook member error : 5)"},
      {"neither", false, false, 0, {}, {}, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    tavisk::kernel::resetMessageBoxes();
    FakeHook New(C.Answer), Old(C.Answer);
    // Declared after the hooks, so each class is revoked before the hook it points to is
    // destroyed.
    std::optional<Registered> NewClass, OldClass;
    if (C.New)
      NewClass.emplace(EventHookClass, New);
    if (C.Old)
      OldClass.emplace(OldEventHookClass, Old);
    {
      // The inner block destroys Hook while the classes are still registered and before the calls
      // are examined.
      EventHook Hook;
      Hook.connect(nullptr);
      // A refusal still counts as connected: the row with answer 5 expects true here as well as a
      // message box.
      EXPECT_EQ(Hook.connected(), C.New || C.Old);
    }
    // Only a hook's first call has its arguments compared; the loop below checks the member number
    // of each call.
    auto ArgsOf = [](const FakeHook &H) {
      return H.Calls.empty() ? std::vector<std::string>() : H.Calls[0].Args;
    };
    EXPECT_EQ(ArgsOf(New), C.NewArgs);
    EXPECT_EQ(ArgsOf(Old), C.OldArgs);
    for (const FakeHook *H : {&New, &Old})
      for (const auto &Made : H->Calls)
        EXPECT_EQ(Made.Member, 1);
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    if (*C.Message) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, C.Message);
    } else {
      EXPECT_TRUE(Boxes.empty());
    }
  }
  CoUninitialize();
}

} // namespace
} // namespace tvserver
