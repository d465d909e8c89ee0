// An in-process server for the COM tests: a counter class that can be
// aggregated and dispatched, one that refuses aggregation and one whose
// creation fails.
#include "../test_server.h"

namespace {

// The UnknownBase part holds the counter's own references, while the interface's IUnknown methods
// pass to the controlling unknown. That split is what lets an outer object aggregate it.
class Counter final : public tavisk::com::UnknownBase, public tavisk::com::DispatchFromTable<ITestCounter> {
public:
  explicit Counter(IUnknown *Outer) : UnknownBase(Outer) {}
  TAVISK_DELEGATING_IUNKNOWN

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    // ITestCounter derives from IDispatch, so one pointer answers for both interfaces.
    if (Iid == IID_ITestCounter || Iid == IID_IDispatch)
      return getInterface(static_cast<ITestCounter *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }

  HRESULT STDMETHODCALLTYPE Add(LONG Amount, LONG *Result) override {
    Total += Amount;
    // The sum is kept even when the caller does not want it back.
    if (Result)
      *Result = Total;
    return S_OK;
  }

private:
  // The casts go down through ITestCounter and adjust the pointer for the UnknownBase part of the
  // object.
  static Counter *self(IDispatch *D) { return static_cast<Counter *>(static_cast<ITestCounter *>(D)); }
  // The kinds read here follow the "Add" row of Members: a VT_I4 value first, then a reference to
  // a VT_I4.
  static HRESULT callAdd(IDispatch *D, VARIANT *Args, VARIANT *) { return self(D)->Add(Args[0].lVal, Args[1].plVal); }
  static HRESULT getTotal(IDispatch *D, VARIANT *, VARIANT *Result) {
    Result->vt = VT_I4;
    Result->lVal = self(D)->Total;
    return S_OK;
  }
  static HRESULT putTotal(IDispatch *D, VARIANT *Args, VARIANT *) {
    self(D)->Total = Args[0].lVal;
    return S_OK;
  }
  static HRESULT getName(IDispatch *, VARIANT *, VARIANT *Result) {
    Result->vt = VT_BSTR;
    // The new BSTR passes to the caller with the result.
    Result->bstrVal = SysAllocString("counter");
    return Result->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  // Total has two rows with one ID, told apart by their flags. Name has only a get row, so a put
  // to it finds no member.
  static constexpr tavisk::com::DispatchMember Members[] = {
      {DispidAdd, "Add", DISPATCH_METHOD, 2, {VT_I4, VT_BYREF | VT_I4}, callAdd},
      {DispidTotal, "Total", DISPATCH_PROPERTYGET, 0, {}, getTotal},
      {DispidTotal, "Total", DISPATCH_PROPERTYPUT, 1, {VT_I4}, putTotal},
      {DispidName, "Name", DISPATCH_PROPERTYGET, 0, {}, getName},
  };
  const tavisk::com::DispatchTable &dispatchTable() const override {
    static constexpr tavisk::com::DispatchTable Table(Members);
    return Table;
  }

  LONG Total = 0;
};

HRESULT createBroken(IUnknown *, REFIID, void **) { return E_OUTOFMEMORY; }

// The last field says whether the class may be aggregated; the first two entries differ only in
// that and in their class ID.
const tavisk::com::ClassEntry Classes[] = {
    {&CLSID_TestCounter, tavisk::com::createInstance<Counter>, true},
    {&CLSID_TestSolitary, tavisk::com::createInstance<Counter>, false},
    {&CLSID_TestBroken, createBroken, false},
};

tavisk::com::ClassRegistration counterRegistration() {
  tavisk::com::ClassRegistration R;
  R.Clsid = CLSID_TestCounter;
  R.Name = "Test Counter";
  // The address of a function in this module tells moduleSuitePath which module is meant.
  R.ServerPath = tavisk::com::moduleSuitePath(reinterpret_cast<const void *>(&counterRegistration));
  R.ThreadingModel = "Both";
  R.ProgId = TestCounterProgId;
  R.VersionIndependentProgId = TestCounterIndependentProgId;
  return R;
}

} // namespace

TAVISK_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  return tavisk::com::getClassObject(Classes, Clsid, Iid, Object);
}
TAVISK_EXPORT HRESULT DllCanUnloadNow() { return tavisk::com::moduleCanUnloadNow(); }
// Registering and unregistering build the same description, so both name the same class and
// ProgIDs.
TAVISK_EXPORT HRESULT DllRegisterServer() { return tavisk::com::registerClass(counterRegistration()); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return tavisk::com::unregisterClass(counterRegistration()); }
