// "ENCMUX": two inputs that queue, one output that delivers tagged samples,
// the encode parameter set, the libraries it binds, and the worker.
#pragma once

#include "filters/encmux/enc_params.h"
#include "filters/encmux/encmux.h"
#include "filters/encmux/input_pins.h"
#include "filters/encmux/library_binding.h"
#include "filters/encmux/worker.h"

#include <memory>

namespace encmux {

// Joins the encoder's parts in one filter object and declares the output pin that belongs to it.
// The input pins reach the shared encode parameters, the output pin, each other and the worker
// through the filter's accessors, while the worker sees the filter only as a WorkerHost. A
// controlling program and the property page come in through IEncmux. The buffer counts are atomics
// because they can be set on one thread while samples arrive on another.
class EncmuxOutputPin : public CBaseOutputPin {
public:
  EncmuxOutputPin(EncmuxFilter *Filter, HRESULT *Result);
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;

private:
  // A plain pointer without a reference: the filter owns this pin through a unique_ptr and so
  // outlives it.
  EncmuxFilter *Owner;
};

class EncmuxFilter : public CBaseFilter, public IEncmux, public ISpecifyPropertyPages, public WorkerHost {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  // Binding: psmux's functions (bound from the installation when null).
  EncmuxFilter(LPUNKNOWN Outer, HRESULT *Result, const PsmuxBinding *Binding = nullptr);
  ~EncmuxFilter() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  int GetPinCount() override { return 3; }
  CBasePin *GetPin(int Index) override;
  const AMOVIESETUP_FILTER *GetSetupData() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;

  // IEncmux
  STDMETHODIMP SetNotifyWindow(HWND Window, UINT Message) override;
  STDMETHODIMP InitEncParams(PsmuxSetup *Setup) override;
  STDMETHODIMP ExitEncParams(PsmuxSetup *Setup) override;
  STDMETHODIMP get_EncParams(PsmuxSetup *Setup) override;
  STDMETHODIMP put_EncParams(const PsmuxSetup *Setup) override;
  STDMETHODIMP Reserved() override { return S_OK; }
  STDMETHODIMP StartEncode(IAMTVAudio *TvAudio, IUnknown *Held) override;
  STDMETHODIMP StopEncode() override;
  STDMETHODIMP SetPageWindow(HWND Window) override;
  // The maximum lives in the pin itself. Its Receive reads it for each sample, so a new value
  // counts at once for the queue limit, but the allocator is asked for that many buffers only in
  // NotifyAllocator.
  STDMETHODIMP get_VideoMaxBuffers(DWORD *Count) override { return get(Video->MaxBuffers, Count); }
  STDMETHODIMP put_VideoMaxBuffers(DWORD Count) override { return put(Video->MaxBuffers, Count); }
  STDMETHODIMP get_AudioMaxBuffers(DWORD *Count) override { return get(Audio->MaxBuffers, Count); }
  STDMETHODIMP put_AudioMaxBuffers(DWORD Count) override { return put(Audio->MaxBuffers, Count); }
  STDMETHODIMP get_VideoGiveupBuffers(DWORD *Count) override;
  STDMETHODIMP put_VideoGiveupBuffers(DWORD Count) override;
  STDMETHODIMP get_AudioGiveupBuffers(DWORD *Count) override;
  STDMETHODIMP put_AudioGiveupBuffers(DWORD Count) override;
  STDMETHODIMP get_VideoRegularBuffers(DWORD *Count) override { return get(VideoRegular, Count); }
  STDMETHODIMP put_VideoRegularBuffers(DWORD Count) override { return put(VideoRegular, Count); }
  STDMETHODIMP get_AudioRegularBuffers(DWORD *Count) override { return get(AudioRegular, Count); }
  STDMETHODIMP put_AudioRegularBuffers(DWORD Count) override { return put(AudioRegular, Count); }
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;

  // WorkerHost
  HRESULT deliver(uint16_t Tag, const uint8_t *Payload, size_t Length) override;
  HRESULT isRunning(bool &Running) override;
  void stopInputs() override;
  void notify(WPARAM Code, LPARAM Value) override;

  // For the pins.
  PsmuxSetup &params() { return Params.setup(); }
  // The input pins ask this in CheckMediaType and refuse any type while it is true.
  bool outputConnected() { return Output->IsConnected(); }
  VideoInputPin &videoPin() { return *Video; }
  AudioInputPin &audioPin() { return *Audio; }
  EncmuxOutputPin &outputPin() { return *Output; }
  EncmuxWorker &worker() { return *Worker; }
  // Gives -1 while no function has been bound from qualtab, so callers need no null check of their
  // own.
  int hardwareCode() { return HardwareCode ? HardwareCode() : -1; }

private:
  static HRESULT get(const std::atomic<DWORD> &Value, DWORD *Out) {
    if (!Out)
      return E_POINTER;
    *Out = Value;
    return S_OK;
  }
  // Takes any count, zero included, and always succeeds; range checks are left to the caller.
  static HRESULT put(std::atomic<DWORD> &Value, DWORD In) {
    Value = In;
    return S_OK;
  }

  CCritSec FilterLock;
  OwnedEncParams Params;
  EncmuxTuning Tuning;
  std::unique_ptr<VideoInputPin> Video;
  std::unique_ptr<AudioInputPin> Audio;
  std::unique_ptr<EncmuxOutputPin> Output;
  // Members are destroyed in reverse order, so the worker below goes first, while the libraries
  // and the pins still exist. Keep Worker declared after them.
  LoadedLibrary PsmuxLibrary;
  LoadedLibrary QualtabLibrary;
  // Points into QualtabLibrary, so it may be called only while that library stays loaded.
  HardwareCodeFunction HardwareCode = nullptr;
  std::unique_ptr<EncmuxWorker> Worker;
  std::atomic<DWORD> VideoRegular{9};
  std::atomic<DWORD> AudioRegular{3};
  HWND NotifyWindow = 0;
  UINT NotifyMessage = 0;
  HWND PageWindow = 0;
};

extern const AMOVIESETUP_FILTER EncmuxSetup;

} // namespace encmux
