// The entry points of a filter module, from its g_Templates table: class
// objects, unloading, and registration of its classes and filters.
#include "platform/dshow/base/filter_registry.h"
#include "platform/dshow/base/unknown.h"
#include "platform/kernel/registry_batch.h"

#include <atomic>
#include <new>

namespace {

// The class object of one row of g_Templates.
class TemplateFactory final : public IClassFactory {
public:
  // The module stays loaded while a class object lives: the lock count goes up here and comes down
  // again in the destructor.
  explicit TemplateFactory(const CFactoryTemplate *Row) : Row(Row) {
    ++tavisk::com::moduleLockCount();
    tavisk::com::noteObjectCreated();
  }
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory)
      return GetInterface(this, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  // Left is a copy because References no longer exists once the object has deleted itself.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG Left = --References;
    if (Left == 0)
      delete this;
    return Left;
  }
  STDMETHODIMP CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    *Object = nullptr;
    // The outer object of an aggregate needs the inner IUnknown, so no other interface may be
    // asked for together with Outer.
    if (Outer && Iid != IID_IUnknown)
      return CLASS_E_NOAGGREGATION;
    HRESULT Result = S_OK;
    CUnknown *Made = Row->m_lpfnNew(Outer, &Result);
    // A create function that returns null may have left its reason in Result. If Result still says
    // success, the cause is taken to be memory.
    if (!Made)
      return FAILED(Result) ? Result : E_OUTOFMEMORY;
    // This reference keeps the object alive during the query. The release below leaves just the
    // caller's reference or, when the constructor or the query failed, lets the object go.
    Made->NonDelegatingAddRef();
    if (SUCCEEDED(Result))
      Result = Made->NonDelegatingQueryInterface(Iid, Object);
    Made->NonDelegatingRelease();
    return Result;
  }
  STDMETHODIMP LockServer(BOOL Lock) override {
    if (Lock)
      ++tavisk::com::moduleLockCount();
    else
      --tavisk::com::moduleLockCount();
    return S_OK;
  }

private:
  ~TemplateFactory() {
    tavisk::com::noteObjectDestroyed();
    --tavisk::com::moduleLockCount();
  }
  const CFactoryTemplate *Row;
  // Starts at one: that reference belongs to the caller of DllGetClassObject, which passes the
  // pointer on without an AddRef.
  std::atomic<ULONG> References{1};
};

} // namespace

TAVISK_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  *Object = nullptr;
  if (Iid != IID_IUnknown && Iid != IID_IClassFactory)
    return E_NOINTERFACE;
  for (int I = 0; I < g_cTemplates; ++I) {
    if (!g_Templates[I].m_ClsID || *g_Templates[I].m_ClsID != Clsid || !g_Templates[I].m_lpfnNew)
      continue;
    auto *Factory = new (std::nothrow) TemplateFactory(&g_Templates[I]);
    if (!Factory)
      return E_OUTOFMEMORY;
    *Object = Factory;
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

TAVISK_EXPORT HRESULT DllCanUnloadNow() { return tavisk::com::moduleCanUnloadNow(); }

// Writes the table's entries, or removes them when Register is false. Rows without a class id are
// skipped, and the first failure ends the loop. A row with filter setup data is also handled in
// the filter category, after its class entry.
HRESULT AMovieDllRegisterServer2(BOOL Register) {
  // The address of a function in this module is what identifies the file to register.
  const std::string Path = tavisk::com::moduleSuitePath(reinterpret_cast<const void *>(&AMovieDllRegisterServer2));
  if (Path.empty())
    return E_FAIL;
  HRESULT Result = S_OK;
  // One commit for the whole module instead of one a value.
  tavisk::kernel::RegistryBatch Batch;
  for (int I = 0; I < g_cTemplates && SUCCEEDED(Result); ++I) {
    const CFactoryTemplate &Row = g_Templates[I];
    if (!Row.m_ClsID)
      continue;
    tavisk::com::ClassRegistration Class;
    Class.Clsid = *Row.m_ClsID;
    Class.Name = Row.m_Name ? Row.m_Name : "";
    Class.ServerPath = Path;
    Class.ThreadingModel = "Both";
    Result = Register ? tavisk::com::registerClass(Class) : tavisk::com::unregisterClass(Class);
    if (FAILED(Result) || !Row.m_pAMovieSetup_Filter)
      continue;
    const AMOVIESETUP_FILTER &Setup = *Row.m_pAMovieSetup_Filter;
    if (!Register) {
      Result = tavisk::dshow::removeFilterRegistration(CLSID_LegacyAmFilterCategory, *Row.m_ClsID);
      continue;
    }
    REGFILTER2 Filter{};
    Filter.dwVersion = 1;
    Filter.dwMerit = Setup.dwMerit;
    Filter.cPins = Setup.nPins;
    Filter.rgPins = Setup.lpPin;
    tavisk::dshow::RegisteredFilter Entry;
    Entry.Clsid = *Row.m_ClsID;
    // A filter without a name of its own is listed under the name of its class.
    Entry.Name = Setup.strName ? Setup.strName : Class.Name;
    Entry.Merit = Setup.dwMerit;
    Entry.Pins = tavisk::dshow::pinsOf(Filter);
    Result = tavisk::dshow::writeFilterRegistration(CLSID_LegacyAmFilterCategory, Entry);
  }
  // The batch is ended after a failed loop too; an earlier failure in Result is kept over a failed
  // commit.
  if (Batch.end() != ERROR_SUCCESS && SUCCEEDED(Result))
    Result = REGDB_E_WRITEREGDB;  // the changes were lost
  return Result;
}
