// The renderer module: the Video Mixing Renderer 7, the Video Renderer and
// the audio renderer under both its classes.
#include "platform/dshow/render/audio_renderer.h"
#include "platform/dshow/render/video_renderer.h"
#include "platform/dshow/render/vmr7.h"

using namespace tavisk::dshow::render;

namespace {

// Shared by both video filters; the count of 5 in VideoPins must follow the number of entries
// here.
const REGPINTYPES VideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555}};
const REGPINTYPES AudioIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// An array rather than a literal, since a string literal does not convert to a non-const char
// pointer.
char InputName[] = "Input";
// The flags say that the pin renders its input, is not an output, and is neither optional nor
// repeatable.
const REGFILTERPINS VideoPins[] = {{InputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 5, VideoIn}};
const REGFILTERPINS AudioPins[] = {{InputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, AudioIn}};

// The mixing renderer is used by name, never picked to render a pin.
constexpr DWORD kMixingRendererMerit = 0x200000;

const AMOVIESETUP_FILTER VmrSetup = {&CLSID_VideoMixingRenderer, "Video Mixing Renderer", kMixingRendererMerit, 1,
                                     VideoPins};
const AMOVIESETUP_FILTER VideoSetup = {&CLSID_VideoRenderer, "Video Renderer", MERIT_PREFERRED, 1, VideoPins};
const AMOVIESETUP_FILTER SoundSetup = {&CLSID_DSoundRender, "Audio Renderer", MERIT_PREFERRED, 1,
                                       AudioPins};
// The same class serves both audio entries, and its constructor passes CLSID_DSoundRender to the
// base even when it is created through this one.
const AMOVIESETUP_FILTER WaveSetup = {&CLSID_AudioRender, "Audio Renderer", MERIT_PREFERRED, 1, AudioPins};

} // namespace

// The DirectShow base classes find this table and its count by these exact names, both to create
// objects and to register them. The null is the optional initialisation routine.
CFactoryTemplate g_Templates[] = {
    {"Video Mixing Renderer", &CLSID_VideoMixingRenderer, Vmr7::CreateInstance, nullptr, &VmrSetup},
    {"Video Renderer", &CLSID_VideoRenderer, VideoRenderer::CreateInstance, nullptr, &VideoSetup},
    {"Audio Renderer", &CLSID_DSoundRender, AudioRenderer::CreateInstance, nullptr, &SoundSetup},
    {"Audio Renderer", &CLSID_AudioRender, AudioRenderer::CreateInstance, nullptr, &WaveSetup},
};
// Computed from the table, so a new entry is counted by itself.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// TRUE registers the filters set up in g_Templates; FALSE, below, removes them.
TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
