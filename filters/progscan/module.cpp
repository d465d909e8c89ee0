// The progscan module: the filter and its page, and what registration writes.
#include "filters/progscan/progscan_filter.h"
#include "filters/progscan/progscan_page.h"

using namespace progscan;

// The page entry has no setup data because it is only a COM class. The filter's entry points at
// g_ProgscanSetup, from which registration also takes its name, merit and pins.
CFactoryTemplate g_Templates[] = {
    {"CORVANE progscan", &CLSID_Progscan, CProgscan::CreateInstance, nullptr, &progscan::g_ProgscanSetup},
    {"progscan Property Page", &CLSID_ProgscanPropertyPage, CProgscanPropertyPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
