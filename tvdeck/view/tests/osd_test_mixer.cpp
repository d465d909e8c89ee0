#include "osd_test_mixer.h"

#include "capgraph/capgraph.h"

namespace tvdeck::test {

struct OsdMixerStandIn::Part final : IQvxlMixer {
  explicit Part(OsdMixerStandIn &Owner) : Owner(Owner) {}
  OsdMixerStandIn &Owner;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Out) override {
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is constant because the owner's unique_ptr ends this object's life; Release must not
  // delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OpenMixer(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CloseMixer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Volume(DWORD *V, DWORD, DWORD) override { return *V = Owner.Volume, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Volume(DWORD V, DWORD, DWORD) override { return Owner.Volume = V, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Mute(DWORD *M, DWORD, DWORD) override { return *M = Owner.Muted, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Mute(DWORD M, DWORD, DWORD) override { return Owner.Muted = M, S_OK; }
};

OsdMixerStandIn::OsdMixerStandIn() : Self(std::make_unique<Part>(*this)) {}
// Defined here, where Part is complete: the header only declares it, and unique_ptr needs the full
// type to delete it.
OsdMixerStandIn::~OsdMixerStandIn() = default;
IQvxlMixer *OsdMixerStandIn::mixer() { return Self.get(); }

} // namespace tvdeck::test
