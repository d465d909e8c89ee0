// The null renderer: takes any media type and throws each sample away at
// its time. Its probe tells tests what reached it.
#include "platform/dshow/graph/graph_classes.h"

#include <new>

namespace tavisk::dshow {

namespace {

class NullRenderer final : public CBaseRenderer {
public:
  NullRenderer(LPUNKNOWN Outer, HRESULT *Result) : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", Outer, Result) {}
  HRESULT CheckMediaType(const CMediaType *Type) override { return Type && Type->IsValid() ? S_OK : E_FAIL; }
  HRESULT DoRenderSample(IMediaSample *) override { return S_OK; }
};

const REGPINTYPES AnyType = {&GUID_NULL, &GUID_NULL};
char InputName[] = "In";
const REGFILTERPINS NullPins[] = {{InputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &AnyType}};

} // namespace

const AMOVIESETUP_FILTER NullRendererSetup = {&CLSID_NullRenderer, "Null Renderer", MERIT_DO_NOT_USE, 1, NullPins};

CUnknown *createNullRenderer(LPUNKNOWN Outer, HRESULT *Result) { return new (std::nothrow) NullRenderer(Outer, Result); }

} // namespace tavisk::dshow
