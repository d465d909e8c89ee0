// The capsink module: "Capsule Writer" and its property page.
#include "filters/capsink/capsink_object.h"
#include "filters/capsink/property_page.h"

using namespace capsink;

// The base classes' class factory finds a class here by its CLSID, and registration walks the same
// table. The page has no filter setup, so only its COM class is registered.
CFactoryTemplate g_Templates[] = {
    {"Capsule Writer", &CLSID_Capsink, CCapsink::CreateInstance, nullptr, &CapsinkSetup},
    {"Capsule Writer Property Page", &CLSID_CapsinkPropertyPage, CCapsinkPropertyPage::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
