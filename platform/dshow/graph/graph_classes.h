// The classes the graph module serves, for its class table.
#pragma once

#include "platform/dshow/base/base.h"

namespace tavisk::dshow {

CUnknown *createNullRenderer(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createFilterMapper(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createFileSource(LPUNKNOWN Outer, HRESULT *Result);
extern const AMOVIESETUP_FILTER NullRendererSetup;

} // namespace tavisk::dshow
