// The capgraph module: "Kvl COM".
#include "capgraph/capgraph_object.h"

using namespace capgraph;

// The DirectShow base classes find this table and its count by these two global names, for
// creating objects and for registration.
CFactoryTemplate g_Templates[] = {
    {"Kvl COM", &CLSID_Capgraph, CCapgraph::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
