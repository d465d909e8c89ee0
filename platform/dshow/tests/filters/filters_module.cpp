// The registered test filters (the transform and the stream parser), and
// the number holder with its property page, as a filter module of their own.
#include "number_page.h"
#include "test_filters.h"

using namespace tavisk::dshow::test;

CFactoryTemplate g_Templates[] = {
    {"Test Copy Transform", &CLSID_TestCopyTransform, CopyTransform::CreateInstance, nullptr, &CopyTransformSetup},
    {"Test Stream Parser", &CLSID_TestStreamParser, StreamParser::CreateInstance, nullptr, &StreamParserSetup},
    {"Test Number Holder", &CLSID_TestNumberHolder, NumberHolder::CreateInstance, nullptr, nullptr},
    {"Test Number Page", &CLSID_TestNumberPage, HolderPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
