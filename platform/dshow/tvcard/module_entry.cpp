// The card module's classes: the system device enumerator and the card's
// five devices. The devices are found through the enumerator's categories,
// which the machine set-up fills in, not through the filter registrations.
#include "platform/dshow/tvcard/device_enum.h"
#include "platform/dshow/tvcard/devices.h"

using namespace tavisk::tvcard;

CFactoryTemplate g_Templates[] = {
    {"System Device Enumerator", &CLSID_SystemDeviceEnum, createSystemDeviceEnum, nullptr, nullptr},
    {"Tavisk Analog TV Tuner", &CLSID_TaviskTVTuner, createTuner, nullptr, nullptr},
    {"Tavisk Analog TV Audio", &CLSID_TaviskTVAudio, createTVAudio, nullptr, nullptr},
    {"Tavisk Analog Crossbar", &CLSID_TaviskCrossbar, createCrossbar, nullptr, nullptr},
    {"Tavisk Analog Capture", &CLSID_TaviskVideoCapture, createVideoCapture, nullptr, nullptr},
    {"Tavisk Capture Audio", &CLSID_TaviskAudioCapture, createAudioCapture, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
