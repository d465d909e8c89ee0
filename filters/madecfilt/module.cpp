// The madecfilt module: the decoder filter and its page.
#include "filters/madecfilt/audio_page.h"
#include "filters/madecfilt/madec_filter.h"

using namespace madecfilt;

// The base classes' class factory finds this array and its count by these exact names. The page's
// last field is null because a property page has no filter registration data.
CFactoryTemplate g_Templates[] = {
    {"Corvane MPEG Audio Decoder Vexa", &CLSID_MadecFilter, MpegAudioDecoderFilter::CreateInstance, nullptr,
     &g_MadecSetup},
    {"MPEG Audio Properties", &CLSID_AudioSelectorPage, AudioSelectorPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
