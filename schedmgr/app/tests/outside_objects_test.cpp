// The three outside objects as test classes registered in this process:
// each call reaches them by its DISPID with its arguments; a class that is
// not registered is skipped.
#include "schedmgr/app/outside_objects.h"

#include "platform/com/dispatch.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace schedmgr::test {
namespace {

// One call as an object received it. Id is the number the member table passes to record(), not
// always the DISPID: the second object's method 1 is kept as 11.
struct Seen {
  DISPID Id;
  std::vector<LONG> Numbers;
  std::string Text;
};
// Global because the table entries are lambdas without captures and can reach nothing of the
// fixture. SetUp clears it, so no call carries over from an earlier test.
std::vector<Seen> Calls;

// A reference-counted object whose behaviour comes wholly from the table it is given; one class
// therefore plays all three outside objects. It keeps only a reference, so the table must outlive
// it.
class TestObject final : public tavisk::com::DispatchFromTable<IDispatch> {
public:
  explicit TestObject(const tavisk::com::DispatchTable &Table) : Table(Table) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IDispatch) {
      *Object = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, so whoever creates the object must take a reference before anything can
  // release one.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG Left = --Refs;
    if (Left == 0)
      delete this;
    return Left;
  }

protected:
  const tavisk::com::DispatchTable &dispatchTable() const override { return Table; }

private:
  const tavisk::com::DispatchTable &Table;
  ULONG Refs = 0;
};

// Sorts the arguments by type and appends one entry to Calls. A by-reference number is an out
// value: it is set to 77 and not stored, so the helper's six arguments leave five Numbers.
HRESULT record(DISPID Id, VARIANT *Args, UINT Count) {
  Seen S{Id, {}, {}};
  for (UINT I = 0; I < Count; ++I) {
    if (Args[I].vt == VT_BSTR)
      S.Text = Args[I].bstrVal ? Args[I].bstrVal : "";
    else if (Args[I].vt == VT_I4)
      S.Numbers.push_back(Args[I].lVal);
    else if (Args[I].vt == (VT_I4 | VT_BYREF))
      *Args[I].plVal = 77;
  }
  Calls.push_back(S);
  return S_OK;
}

const tavisk::com::DispatchMember HookMembers[] = {
    {1, "Register", DISPATCH_METHOD, 3, {VT_I4, VT_I4, VT_BSTR}, [](IDispatch *, VARIANT *A, VARIANT *) {
       return record(1, A, 3);
     }},
    {2, "Unregister", DISPATCH_METHOD, 0, {}, [](IDispatch *, VARIANT *A, VARIANT *) { return record(2, A, 0); }},
};
// Same DISPIDs as the hook's table, but recorded as 11 and 12, so the shared list shows which
// object was called.
const tavisk::com::DispatchMember SecondMembers[] = {
    {1, "Register", DISPATCH_METHOD, 2, {VT_I4, VT_I4}, [](IDispatch *, VARIANT *A, VARIANT *) {
       return record(11, A, 2);
     }},
    {2, "Unregister", DISPATCH_METHOD, 0, {}, [](IDispatch *, VARIANT *A, VARIANT *) { return record(12, A, 0); }},
};
const tavisk::com::DispatchMember HelperMembers[] = {
    {1, "Init", DISPATCH_METHOD, 6, {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4 | VT_BYREF},
     [](IDispatch *, VARIANT *A, VARIANT *) { return record(21, A, 6); }},
};
const tavisk::com::DispatchTable HookTable(HookMembers), SecondTable(SecondMembers), HelperTable(HelperMembers);

// Makes a new TestObject on its table for each request. The factories are static objects and
// outlive every registration.
class Factory final : public IClassFactory {
public:
  explicit Factory(const tavisk::com::DispatchTable &Table) : Table(Table) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
      *Object = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts are enough here: the factory has static storage and no release may delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (Outer)
      return CLASS_E_NOAGGREGATION;
    auto *Made = new TestObject(Table);
    // This reference guards the object during QueryInterface. On success the count goes 1, 2 and
    // back to 1, which the caller owns; with an unknown interface it goes 1, 0 and the object
    // deletes itself.
    Made->AddRef();
    const HRESULT Result = Made->QueryInterface(Iid, Object);
    Made->Release();
    return Result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  const tavisk::com::DispatchTable &Table;
};

Factory HookFactory(HookTable), SecondFactory(SecondTable), HelperFactory(HelperTable);

class OutsideObjectsTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Calls.clear();
  }
  // The classes are revoked while COM is still initialised, and the machine root goes last, the
  // reverse of SetUp.
  void TearDown() override {
    for (DWORD Cookie : Cookies)
      CoRevokeClassObject(Cookie);
    CoUninitialize();
    TempMachineRoot::TearDown();
  }
  // Keeps the cookie so that TearDown can revoke the class; a registration left behind would make
  // a later test find a class it expects to be absent.
  void add(const GUID &Clsid, IClassFactory &F) {
    DWORD Cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(Clsid, &F, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie), S_OK);
    Cookies.push_back(Cookie);
  }
  std::vector<DWORD> Cookies;
  // A made-up handle that is only compared as a number: the objects report it as 0x400000.
  const HINSTANCE Instance = reinterpret_cast<HINSTANCE>(uintptr_t(0x400000));
};

TEST_F(OutsideObjectsTest, TheHookIsPreferredAndGetsItsArguments) {
  add(CLSID_Brevix, HookFactory);
  add(CLSID_SystemEvents2, SecondFactory);
  {
    // The inner block ends the registration's life before Calls is checked, so the second entry
    // comes from its destructor.
    SystemEventRegistration Registration;
    ASSERT_TRUE(Registration.Register(Instance, 17, 5));
    EXPECT_TRUE(Registration.usesHook());
  }
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Id, 1);
  EXPECT_EQ(Calls[0].Numbers, (std::vector<LONG>{0x400000, 17}));
  EXPECT_EQ(Calls[0].Text, "Vidmora");
  EXPECT_EQ(Calls[1].Id, 2) << "method 2 before release";
}

TEST_F(OutsideObjectsTest, WithoutTheHookTheSecondObjectTakesTheMainThread) {
  add(CLSID_SystemEvents2, SecondFactory);
  SystemEventRegistration Registration;
  // Of the two numbers the hook would get 17; the second object gets 5 and no text.
  ASSERT_TRUE(Registration.Register(Instance, 17, 5));
  EXPECT_FALSE(Registration.usesHook());
  Registration.Unregister();
  // Registration is still alive here, so the second entry comes from the explicit Unregister and
  // not from the destructor.
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Id, 11);
  EXPECT_EQ(Calls[0].Numbers, (std::vector<LONG>{0x400000, 5}));
  EXPECT_EQ(Calls[1].Id, 12);
}

TEST_F(OutsideObjectsTest, AbsentClassesAreSkipped) {
  SystemEventRegistration Registration;
  EXPECT_FALSE(Registration.Register(Instance, 17, 5));
  // A start value that the helper would not leave behind: staying -1 shows that a failed call does
  // not touch the out value.
  LONG Out = -1;
  EXPECT_FALSE(CallUiHelper(reinterpret_cast<HWND>(uintptr_t(0x99)), Out));
  EXPECT_EQ(Out, -1);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(OutsideObjectsTest, TheHelperGetsFiveValuesAndAnOutValue) {
  add(CLSID_UiHelper, HelperFactory);
  LONG Out = 0;
  ASSERT_TRUE(CallUiHelper(reinterpret_cast<HWND>(uintptr_t(0x99)), Out));
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Id, 21);
  // The first number is the window handle; the sixth argument is the out value and shows up only
  // as 77 in Out.
  EXPECT_EQ(Calls[0].Numbers, (std::vector<LONG>{0x99, 0x601, 1, 0x50001, 0x40}));
  EXPECT_EQ(Out, 77);
}

} // namespace
} // namespace schedmgr::test
