// The capsource module: the capsule source filter.
#include "filters/capsource/capsource_filter.h"

#include <new>

using namespace capsource;

CUnknown *CapsourceFilter::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  std::unique_ptr<TapeAccess> Tape = makeDatabaseTapeAccess();
  // Without tape functions no filter is built, so the constructor never gets to write Result and
  // the branch below must.
  CapsourceFilter *Filter = Tape ? new (std::nothrow) CapsourceFilter(Outer, std::move(Tape), Result) : nullptr;
  if (!Filter && Result)
    *Result = E_OUTOFMEMORY;
  return Filter;
}

CFactoryTemplate g_Templates[] = {
    {"Corvane Video Capsule Source Filter", &CLSID_Capsource, CapsourceFilter::CreateInstance, nullptr,
     &g_CapsourceSetup},
};
// Taken from the table, so a new entry is counted without a change here.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// The base library walks g_Templates: TRUE registers its entries, FALSE removes them.
TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
