// The outside video decoder stand-in's module and registration.
#include "platform/dshow/mpeg_guids.h"
#include "platform/outside/mpegvdec/video_decoder.h"

using tavisk::outside::mpegvdec::VideoDecoder;

namespace {

// Pins repeats the lengths of this array and of Outputs as the plain numbers 2 and 4; a type added
// here without raising its count would not be registered.
const REGPINTYPES Inputs[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
                              {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}};
const REGPINTYPES Outputs[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555}};
char InputName[] = "Input";
char OutputName[] = "Output";
// The first flag that differs, TRUE in the second entry, is what marks that pin as an output.
const REGFILTERPINS Pins[] = {{InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, Inputs},
                              {OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 4, Outputs}};
const AMOVIESETUP_FILTER Setup = {&CLSID_OutsideMpegVideoDecoder, "MPEG Video Decoder", MERIT_NORMAL, 2, Pins};

} // namespace

// The class factory looks the CLSID up here and calls CreateInstance; registration walks the same
// table and takes the pins and merit from Setup.
CFactoryTemplate g_Templates[] = {
    {"MPEG Video Decoder", &CLSID_OutsideMpegVideoDecoder, VideoDecoder::CreateInstance, nullptr, &Setup},
};
// Computed, so another template needs no change here.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
