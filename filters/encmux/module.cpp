// The encmux module: "ENCMUX".
#include "filters/encmux/encmux_filter.h"

using namespace encmux;

CFactoryTemplate g_Templates[] = {
    {"ENCMUX", &CLSID_Encmux, EncmuxFilter::CreateInstance, nullptr, &EncmuxSetup},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
