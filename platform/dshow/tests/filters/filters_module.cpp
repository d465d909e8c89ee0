// The registered test transform, as a filter module of its own.
#include "test_filters.h"

using namespace tavisk::dshow::test;

CFactoryTemplate g_Templates[] = {
    {"Test Copy Transform", &CLSID_TestCopyTransform, CopyTransform::CreateInstance, nullptr, &CopyTransformSetup},
};
int g_cTemplates = 1;

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
