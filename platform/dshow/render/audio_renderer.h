// The audio renderer: takes PCM (8 or 16 bits, one or two channels) and
// plays it through the sound device as 16-bit stereo, with the volume and
// balance of IBasicAudio, each block written shortly before its time on the
// graph's clock: the renderer keeps 30 to 100 ms of sound in the device and
// times its own waits, so playing wakes the process once for two blocks. It is also a reference clock, which a graph with an audio
// renderer takes, steered after the device when the device keeps time.
//
// Without a device (none, or one that refuses to open) it says so in one
// line and presents each block at its time as before, playing nothing; the
// graph runs and ends the same either way.
#pragma once

#include "platform/dshow/base/renderer.h"
#include "platform/dshow/render/audio_clock.h"
#include "platform/dshow/render/sound_output.h"
#include "platform/dshow/render_interfaces.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tavisk::dshow::render {

class AudioRenderer final : public CBaseRenderer, public tavisk::com::DispatchFromTable<IBasicAudio> {
public:
  AudioRenderer(LPUNKNOWN Outer, HRESULT *Result);
  ~AudioRenderer() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT DoRenderSample(IMediaSample *Sample) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT EndOfStream() override;
  REFERENCE_TIME RenderAhead(IMediaSample *Sample) override;
  ClockWait WaitForClock(IMediaSample *Sample, IReferenceClock *Clock, REFERENCE_TIME Base,
                         REFERENCE_TIME Due) override;

  // Hundredths of a decibel, -10000 (silence) to 0.
  STDMETHODIMP put_Volume(LONG Volume) override;
  STDMETHODIMP get_Volume(LONG *Volume) override;
  // -10000 (left only) to 10000 (right only).
  STDMETHODIMP put_Balance(LONG Balance) override;
  STDMETHODIMP get_Balance(LONG *Balance) override;

protected:
  const tavisk::com::DispatchTable &dispatchTable() const override;

private:
  // Block to 16-bit stereo with the volume and balance, into Mixed.
  void mix(const BYTE *Data, size_t Bytes);
  // Steers the clock after what the device plays now, when the renderer
  // is the graph's clock and the device keeps time.
  void steerClock(REFERENCE_TIME BlockStart, int64_t FramesBefore);

  AudioClock Clock;
  std::atomic<LONG> Volume{0};
  std::atomic<LONG> Balance{0};
  WORD Channels = 2, Bits = 16;
  unsigned Rate = 48000;
  double ClockRate = 1; // the clocks' pace against real time, from the start

  std::mutex OutputLock; // the device, between the streaming thread and stop
  std::unique_ptr<SoundOutput> Output;
  std::atomic<bool> Playing{false}; // Output is open, as read without the lock
  std::atomic<bool> Interrupt{false}; // a stop or flush: a waiting write lets go
  std::atomic<bool> Primed{false};    // the first block since the start is written
  std::vector<int16_t> Mixed;
  // The device frame that played the stream time AnchorTime.
  int64_t AnchorFrame = 0;
  REFERENCE_TIME AnchorTime = 0;
  bool Anchored = false;
};

} // namespace tavisk::dshow::render
