// The encmux module: "ENCMUX" and its property page.
#include "filters/encmux/encmux_filter.h"
#include "filters/encmux/property_page.h"

using namespace encmux;

// Gives the COM class factory its two creatable classes and passes registration and its removal to
// the base classes' helper. Only the filter's entry carries filter setup data, because the page is
// a plain COM object.
CFactoryTemplate g_Templates[] = {
    {"ENCMUX", &CLSID_Encmux, EncmuxFilter::CreateInstance, nullptr, &EncmuxSetup},
    {"ENCMUX Property Page", &CLSID_EncmuxPropertyPage, CEncmuxPropertyPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
