// The outside audio decoder stand-in's module and registration.
#include "platform/dshow/mpeg_guids.h"
#include "platform/outside/mpegadec/audio_decoder.h"

using tavisk::outside::mpegadec::AudioDecoder;

namespace {

// The subtypes AudioDecoder::CheckInputType accepts. Pins gives this array's length as a plain 3,
// so the two must change together.
const REGPINTYPES Inputs[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
                              {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
                              {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Packet}};
const REGPINTYPES Outputs[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
char InputName[] = "Input";
char OutputName[] = "Output";
const REGFILTERPINS Pins[] = {{InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, Inputs},
                              {OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, Outputs}};
// MERIT_NORMAL keeps the filter among those the graph tries by itself in RenderFile; the 2 is the
// length of Pins.
const AMOVIESETUP_FILTER Setup = {&CLSID_OutsideMpegAudioDecoder, "MPEG Audio Decoder", MERIT_NORMAL, 2, Pins};

} // namespace

// Outside the unnamed namespace because the base classes' module code refers to g_Templates and
// g_cTemplates by name from another translation unit.
CFactoryTemplate g_Templates[] = {
    {"MPEG Audio Decoder", &CLSID_OutsideMpegAudioDecoder, AudioDecoder::CreateInstance, nullptr, &Setup},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
