// For tests and the demo only: the component's two graphs, so that the
// renderers' ITaviskRenderProbe can be reached through FindFilterByName.
#pragma once

#include "platform/dshow/dshow.h"

// {5E0B7C21-6A3D-4F0E-9B58-2C7D4E1A9F63}
DEFINE_GUID(IID_ITaviskGraphProbe, 0x5E0B7C21, 0x6A3D, 0x4F0E, 0x9B, 0x58, 0x2C, 0x7D, 0x4E, 0x1A, 0x9F, 0x63);

struct ITaviskGraphProbe : IUnknown {
  // The graph with a reference added; S_FALSE and null when there is none.
  virtual HRESULT STDMETHODCALLTYPE GetTvGraph(IFilterGraph **Graph) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCapsuleGraph(IFilterGraph **Graph) = 0;
};
