// The module's one class and its registration.
#include "netsrcfilt/filter.h"
#include "netsrcfilt/property_page.h"

// The DirectShow base classes link to g_Templates and g_cTemplates by name, so both must stay as
// spelt. The property page has no setup data, as it is not a filter.
CFactoryTemplate g_Templates[] = {
    {"Corvane Vidmora Source Filter", &CLSID_NetSourceFilter, CNetSourceFilter::CreateInstance, nullptr,
     &NetSourceSetup},
    {"VarneL Properties", &CLSID_NetSourcePropertyPage, CVarnelProperties::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
