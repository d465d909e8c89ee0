#include "platform/dshow/render/audio_renderer.h"

#include "platform/dshow/base/seeking.h"

#include <new>

namespace tavisk::dshow::render {

namespace {
constexpr LONG kSilence = -10000;
constexpr LONG kFullSide = 10000;
} // namespace

AudioRenderer::AudioRenderer(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseRenderer(CLSID_DSoundRender, "Audio Renderer", Outer, Result) {}

CUnknown *AudioRenderer::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) AudioRenderer(Outer, Result);
}

STDMETHODIMP AudioRenderer::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IBasicAudio)
    return GetInterface(static_cast<IBasicAudio *>(this), Object);
  return CBaseRenderer::NonDelegatingQueryInterface(Iid, Object);
}

const tavisk::com::DispatchTable &AudioRenderer::dispatchTable() const { return NoDispatchMembers(); }

HRESULT AudioRenderer::CheckMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Audio || *Type->Subtype() != MEDIASUBTYPE_PCM ||
      *Type->FormatType() != FORMAT_WaveFormatEx || Type->FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD))
    return E_FAIL;
  const auto *Wave = reinterpret_cast<const WAVEFORMATEX *>(Type->Format());
  const bool Sane = Wave->wFormatTag == WAVE_FORMAT_PCM && Wave->nChannels >= 1 && Wave->nChannels <= 2 &&
                    (Wave->wBitsPerSample == 8 || Wave->wBitsPerSample == 16) && Wave->nSamplesPerSec > 0 &&
                    Wave->nBlockAlign == Wave->nChannels * Wave->wBitsPerSample / 8;
  return Sane ? S_OK : E_FAIL;
}

STDMETHODIMP AudioRenderer::put_Volume(LONG Volume) {
  if (Volume < kSilence || Volume > 0)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  m_Volume = Volume;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Volume(LONG *Volume) {
  if (!Volume)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Volume = m_Volume;
  return S_OK;
}

STDMETHODIMP AudioRenderer::put_Balance(LONG Balance) {
  if (Balance < -kFullSide || Balance > kFullSide)
    return E_INVALIDARG;
  CAutoLock Guard(&m_InterfaceLock);
  m_Balance = Balance;
  return S_OK;
}

STDMETHODIMP AudioRenderer::get_Balance(LONG *Balance) {
  if (!Balance)
    return E_POINTER;
  CAutoLock Guard(&m_InterfaceLock);
  *Balance = m_Balance;
  return S_OK;
}

} // namespace tavisk::dshow::render
