// The module's class table and registration: the filter and its two pages.
#include "mvdecfilt/decoder_filter.h"
#include "mvdecfilt/pages.h"

using namespace mvdecfilt;

namespace {

// Pins are registered without media types, so the graph's intelligent
// connect never picks the filter: programs add it by class identifier.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPOLESTR>("Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 0, nullptr},
    {const_cast<LPOLESTR>("Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "Input", 0, nullptr},
};

const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_MpegVideoDecoder, "Corvane MPEG Video Decoder Vexa", 0, 2, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {"CORVANE MPEG Video Decoder", &CLSID_MpegVideoDecoder, CMpegVideoDecoder::CreateInstance, nullptr, &kFilterSetup},
    {"Post Properties", &CLSID_PostPropertiesPage, CPostPropertiesPage::CreateInstance, nullptr, nullptr},
    {"MPEG Properties", &CLSID_MpegPropertiesPage, CMpegPropertiesPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
