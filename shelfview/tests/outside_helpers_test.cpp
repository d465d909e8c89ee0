// The outside helper objects as test classes registered in this process:
// each wrapper reaches its method by DISPID with its arguments in order, an
// out argument receives its value, and an object that is not there answers
// -1.
#include "shelfview/lib/outside_helpers.h"

#include "platform/com/dispatch.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelfview::test {
namespace {

// One recorded call. Numbers holds the by-value integers in argument order; Text holds the string
// argument, the last one if there were several.
struct Seen {
  DISPID Id;
  std::vector<LONG> Numbers;
  std::string Text;
};
// Shared by all test objects, because the table handlers capture nothing and so cannot carry a
// test's own state. SetUp empties it, and its order is the order of the calls.
std::vector<Seen> Calls;

// A dispatch object that owns its lifetime through its reference count; which methods it answers
// depends only on the table it was given.
class TestObject final : public tavisk::com::DispatchFromTable<IDispatch> {
public:
  explicit TestObject(const tavisk::com::DispatchTable &Table) : Table(Table) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    // Only these two interfaces are offered. Any other request gets a null pointer and
    // E_NOINTERFACE, and leaves the count unchanged.
    if (Iid == IID_IUnknown || Iid == IID_IDispatch) {
      *Object = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, because the member no longer exists once the object has deleted
    // itself.
    const ULONG Left = --Refs;
    if (Left == 0)
      delete this;
    return Left;
  }

protected:
  const tavisk::com::DispatchTable &dispatchTable() const override { return Table; }

private:
  // Held by reference, so the table must outlive the object; the tables used here live at
  // namespace scope.
  const tavisk::com::DispatchTable &Table;
  // Starts at zero, so whoever creates the object must take the first reference before calling
  // anything that may release it.
  ULONG Refs = 0;
};

// Notes the call (the table hands the arguments in declared order) and
// answers 5; an out
// argument gets 77.
HRESULT record(DISPID Id, VARIANT *Args, UINT Count, VARIANT *Result) {
  Seen S{Id, {}, {}};
  for (UINT I = 0; I < Count; ++I) {
    // A null string is noted as empty text. The by-reference integer is written to and not
    // recorded, so a call with five numbers and one out argument leaves five entries in Numbers.
    if (Args[I].vt == VT_BSTR)
      S.Text = Args[I].bstrVal ? Args[I].bstrVal : "";
    else if (Args[I].vt == VT_I4)
      S.Numbers.push_back(Args[I].lVal);
    else if (Args[I].vt == (VT_I4 | VT_BYREF))
      *Args[I].plVal = 77;
  }
  Calls.push_back(S);
  // A caller that wants no return value may pass null here.
  if (Result) {
    Result->vt = VT_I4;
    Result->lVal = 5;
  }
  return S_OK;
}

// For this table the recorded number equals the DISPID.
const tavisk::com::DispatchMember ClassMembers[] = {
    {1, "Add", DISPATCH_METHOD, 1, {VT_BSTR}, [](IDispatch *, VARIANT *A, VARIANT *R) { return record(1, A, 1, R); }},
    {2, "Query", DISPATCH_METHOD, 2, {VT_BSTR, VT_I4 | VT_BYREF},
     [](IDispatch *, VARIANT *A, VARIANT *R) { return record(2, A, 2, R); }},
};
// The DISPIDs 1 and 2 occur in the class table too, so these handlers record 11 and 12 to show
// which object was reached.
const tavisk::com::DispatchMember ButtonMembers[] = {
    {1, "Attach", DISPATCH_METHOD, 6, {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4 | VT_BYREF},
     [](IDispatch *, VARIANT *A, VARIANT *R) { return record(11, A, 6, R); }},
    {2, "State", DISPATCH_METHOD, 2, {VT_I4, VT_I4},
     [](IDispatch *, VARIANT *A, VARIANT *R) { return record(12, A, 2, R); }},
};
// Recorded as 21, again to keep it apart from the other tables' DISPID 1.
const tavisk::com::DispatchMember HookMembers[] = {
    {1, "SetHook", DISPATCH_METHOD, 3, {VT_I4, VT_I4, VT_BSTR},
     [](IDispatch *, VARIANT *A, VARIANT *R) { return record(21, A, 3, R); }},
};
// Defined before the factories below, which keep references to them.
const tavisk::com::DispatchTable ClassTable(ClassMembers), ButtonTable(ButtonMembers), HookTable(HookMembers);

// Makes a new TestObject over its table for each request. The factories are static objects, so the
// reference count is a constant and nothing here ever deletes them.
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
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    // Aggregation is refused before anything is allocated.
    if (Outer)
      return CLASS_E_NOAGGREGATION;
    auto *Made = new TestObject(Table);
    // A temporary reference guards the object during QueryInterface. On success the count goes 0,
    // 1, 2, 1 and the caller holds the last one; on failure it goes 0, 1, 0 and the object deletes
    // itself.
    Made->AddRef();
    const HRESULT Result = Made->QueryInterface(Iid, Object);
    Made->Release();
    return Result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  const tavisk::com::DispatchTable &Table;
};

Factory ClassFactory(ClassTable), ButtonFactory(ButtonTable), HookFactory(HookTable);

// Brings COM up for each test and takes it down again; tests register just the classes they need
// through add.
class OutsideHelpersTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Calls.clear();
  }
  void TearDown() override {
    // The registrations are revoked while COM is still initialised, and the machine root goes
    // last, in the reverse order of SetUp.
    for (DWORD Cookie : Cookies)
      CoRevokeClassObject(Cookie);
    CoUninitialize();
    TempMachineRoot::TearDown();
  }
  // Registers F for this process and keeps the cookie for TearDown. Multiple use lets one
  // registration serve any number of creations.
  void add(const GUID &Clsid, IClassFactory &F) {
    DWORD Cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(Clsid, &F, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie), S_OK);
    Cookies.push_back(Cookie);
  }
  std::vector<DWORD> Cookies;
};

TEST_F(OutsideHelpersTest, EachWrapperCallsItsMethodWithItsArguments) {
  add(CLSID_WindowClassHelper, ClassFactory);
  add(CLSID_ButtonHelper, ButtonFactory);
  add(CLSID_SystemEventHook, HookFactory);
  // Built after the three registrations, so that each class can be found.
  COutsideHelper Classes(CLSID_WindowClassHelper), Buttons(CLSID_ButtonHelper), Hook(CLSID_SystemEventHook);
  LONG Flag = 0, Handle = 0;
  EXPECT_EQ(AddWindowClass(Classes, "ShelfCalendar"), 5);
  EXPECT_EQ(QueryWindowClass(Classes, "ShelfList", &Flag), 5);
  EXPECT_EQ(Flag, 77);
  // The window handle is a made-up number: it travels as a LONG and is only compared below, never
  // used as a window.
  EXPECT_EQ(AttachButton(Buttons, reinterpret_cast<HWND>(uintptr_t(0x1234)), 2, 80, 1, 1001, &Handle), 5);
  EXPECT_EQ(Handle, 77);
  EXPECT_EQ(SetButtonState(Buttons, Handle, 3), 5);
  EXPECT_EQ(SetHook(Hook, reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)), 17, "Library Explorer"), 5);
  ASSERT_EQ(Calls.size(), 5u);
  EXPECT_EQ(Calls[0].Id, 1);
  EXPECT_EQ(Calls[0].Text, "ShelfCalendar");
  EXPECT_EQ(Calls[1].Id, 2);
  EXPECT_EQ(Calls[1].Text, "ShelfList");
  EXPECT_EQ(Calls[2].Id, 11);
  // The sixth argument is the out argument, which is why five numbers are listed.
  EXPECT_EQ(Calls[2].Numbers, (std::vector<LONG>{0x1234, 2, 80, 1, 1001}));
  // The 77 written to Handle by the attach call comes back here as the first argument of the state
  // call.
  EXPECT_EQ(Calls[3].Numbers, (std::vector<LONG>{77, 3}));
  EXPECT_EQ(Calls[4].Id, 21);
  EXPECT_EQ(Calls[4].Numbers, (std::vector<LONG>{0x400000, 17}));
  EXPECT_EQ(Calls[4].Text, "Library Explorer");
}

TEST_F(OutsideHelpersTest, AnAbsentObjectAnswersMinusOneAndTouchesNothing) {
  COutsideHelper Colors(CLSID_ColorHelper);
  EXPECT_FALSE(Colors);
  // A starting value other than 77 or 0, so that a write by the wrapper would show.
  LONG Color = 9;
  EXPECT_EQ(GetColor(Colors, 5, &Color), -1);
  EXPECT_EQ(Color, 9);
  COutsideHelper Older(CLSID_OlderSystemEventHook);
  // Only a non-zero answer is required of this wrapper, not -1 in particular.
  EXPECT_NE(SetOlderHook(Older, nullptr, 1), 0);
  EXPECT_TRUE(Calls.empty());
}

} // namespace
} // namespace shelfview::test
