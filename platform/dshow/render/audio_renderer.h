// The audio renderer: takes PCM and presents each block at its time on the
// graph's clock, as the base renderer paces it. Nothing is played yet;
// volume and balance are kept for when sound output comes.
#pragma once

#include "platform/dshow/base/renderer.h"
#include "platform/dshow/render_interfaces.h"

namespace tavisk::dshow::render {

class AudioRenderer final : public CBaseRenderer, public tavisk::com::DispatchFromTable<IBasicAudio> {
public:
  AudioRenderer(LPUNKNOWN Outer, HRESULT *Result);
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT DoRenderSample(IMediaSample *Sample) override { return S_OK; }

  // Hundredths of a decibel, -10000 (silence) to 0.
  STDMETHODIMP put_Volume(LONG Volume) override;
  STDMETHODIMP get_Volume(LONG *Volume) override;
  // -10000 (left only) to 10000 (right only).
  STDMETHODIMP put_Balance(LONG Balance) override;
  STDMETHODIMP get_Balance(LONG *Balance) override;

protected:
  const tavisk::com::DispatchTable &dispatchTable() const override;

private:
  LONG m_Volume = 0;
  LONG m_Balance = 0;
};

} // namespace tavisk::dshow::render
