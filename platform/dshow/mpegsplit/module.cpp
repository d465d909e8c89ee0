// The splitter module: the two splitter classes and their registrations.
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/splitter.h"

using tavisk::dshow::mpegsplit::MpegSplitter;

namespace {

const REGPINTYPES Mpeg1Inputs[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System},
                                   {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1VideoCD}};
const REGPINTYPES Mpeg2Inputs[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
const REGPINTYPES Mpeg1Outputs[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
const REGPINTYPES Mpeg2Outputs[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
// Writable arrays, because the pin description takes its name through a pointer to non-const,
// which a string literal cannot initialise.
char InputName[] = "Input";
char OutputName[] = "Output";
// The four flags are rendered, output, zero allowed and many allowed: a stream may yield no output
// pin or several. The number before each type list is written by hand and must match that array's
// length.
const REGFILTERPINS Mpeg1Pins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, Mpeg1Inputs},
    {OutputName, FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 2, Mpeg1Outputs}};
const REGFILTERPINS Mpeg2Pins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, Mpeg2Inputs},
    {OutputName, FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 3, Mpeg2Outputs}};

// Normal merit lets the graph builder try the filter by itself when it connects a matching stream.
const AMOVIESETUP_FILTER Mpeg1Setup = {&CLSID_MPEG1Splitter, "MPEG-1 Stream Splitter", MERIT_NORMAL, 2, Mpeg1Pins};
const AMOVIESETUP_FILTER Mpeg2Setup = {&CLSID_MMSPLITTER, "MPEG-2 Splitter", MERIT_NORMAL, 2, Mpeg2Pins};

} // namespace

// The base library's class factory and registration code find this table and its count by these
// exact names. Both entries build the same class through different creators, and each CLSID must
// agree with the one in its setup record.
CFactoryTemplate g_Templates[] = {
    {"MPEG-1 Stream Splitter", &CLSID_MPEG1Splitter, MpegSplitter::CreateMpeg1, nullptr, &Mpeg1Setup},
    {"MPEG-2 Splitter", &CLSID_MMSPLITTER, MpegSplitter::CreateMpeg2, nullptr, &Mpeg2Setup},
};
// Taken from the array, so an added entry is counted without further edits.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
