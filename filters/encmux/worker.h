// EncmuxWorker: the one thread that feeds psmux. In a run it pairs the
// queued pictures with the stretch of sound that belongs to them (the
// planner), hands both to psmux, and delivers what psmux multiplexes, with
// the index thumbnails, as tagged samples; it reports progress and failure
// by notices. The thread lives as long as the filter and goes through any
// number of runs; each step of a run is a function of its own, so tests can
// drive a run without the thread.
#pragma once

#include "filters/encmux/batch_planner.h"
#include "filters/encmux/library_binding.h"
#include "filters/encmux/sample_queue.h"
#include "filters/encmux/tuning.h"
#include "filters/encmux/worker_state.h"

#include "platform/dshow/base/locks.h"

#include <atomic>
#include <functional>
#include <vector>

namespace encmux {

// What the worker needs of its filter.
class WorkerHost {
public:
  virtual ~WorkerHost() = default;
  // One tagged sample downstream: the 4-byte tag, then the payload.
  virtual HRESULT deliver(uint16_t Tag, const uint8_t *Payload, size_t Length) = 0;
  // Whether the graph runs the filter; a failure to tell is returned.
  virtual HRESULT isRunning(bool &Running) = 0;
  // Both inputs stop taking samples.
  virtual void stopInputs() = 0;
  virtual void notify(WPARAM Code, LPARAM Value) = 0;
};

class EncmuxWorker {
public:
  EncmuxWorker(WorkerHost &Host, SampleQueue &Video, SampleQueue &Sound, const PsmuxBinding &Psmux,
               const EncmuxTuning &Tuning);
  ~EncmuxWorker();
  EncmuxWorker(const EncmuxWorker &) = delete;
  EncmuxWorker &operator=(const EncmuxWorker &) = delete;

  // The thread, at the platform's thread priority number.
  HRESULT startThread(int Priority);
  void stopThread();

  // From StartEncode: keeps Held for the run, starts psmux on Setup (which
  // psmux keeps), and makes the start request. E_FAIL with the psmux word
  // noted as the error word.
  HRESULT setUpRun(PsmuxSetup &Setup, IUnknown *Held);
  // A run set up but still waiting for a graph that does not run ends
  // quietly (psmux ended, queues emptied, idle); true when there was one to
  // cancel.
  bool cancelWaitingRun();
  void request(WorkerRequest Request);
  EncmuxState state();
  DWORD errorWord() const { return ErrorWord; }
  DWORD videoGiveup() const { return VideoGiveup; }
  DWORD audioGiveup() const { return AudioGiveup; }
  void setVideoGiveup(DWORD Count) { VideoGiveup = Count; }
  void setAudioGiveup(DWORD Count) { AudioGiveup = Count; }
  BatchPlanner &planner() { return Planner; }

  // The steps of a run, as the thread takes them.
  // Empties the queues, tells the run is set up, waits for the graph to run
  // (ShouldStop ends the wait), and delivers the start record and system
  // header. False when the run did not start encoding.
  bool beginRun(const std::function<bool()> &ShouldStop);
  // What is queued now, batch by batch.
  void encodeRound();
  // After the stop request: every batch left, then the final one; notice 2.
  void drainRun();
  // A run that overflowed or failed: psmux ended, queues emptied, notice.
  void finishRun();
  // Back to idle between runs.
  void goIdle();

private:
  static DWORD WINAPI threadProc(LPVOID Self);
  void threadLoop();
  bool waitStop(DWORD Ms);
  void fail(DWORD Word);
  bool running() { return isRunning(state()); }
  void thinVideoQueue();
  bool encodeBatch(const Batch &B);
  bool feedSteps(const EncmuxSampleRecord &Picture, uint64_t Frames, const int16_t *Sound, uint64_t Samples,
                 bool LastRecord, bool Final);
  bool drainMux(bool Final);
  bool endStreams();
  void endPsmux();
  bool call(DWORD Word);

  WorkerHost &Host;
  SampleQueue &Video;
  SampleQueue &Sound;
  PsmuxBinding Psmux;
  EncmuxTuning Tuning;
  BatchPlanner Planner;

  CCritSec StateLock;
  EncmuxState State = EncmuxState::Idle;
  // The stop request came before encoding began (under StateLock).
  bool StopBeforeEncoding = false;
  std::atomic<DWORD> ErrorWord{0xFFFFFFFF};
  std::atomic<DWORD> VideoGiveup;
  std::atomic<DWORD> AudioGiveup;
  HANDLE Thread = nullptr;
  HANDLE StopEvent = nullptr;

  PsmuxSetup *Setup = nullptr;
  PsmuxEncoder *Handle = nullptr;
  PsmuxMuxData SystemHeader{};
  IUnknown *Held = nullptr;
  bool LagPosted = false;
  bool LastFlagsSent = false;
  // The last picture given to psmux, kept to end the video stream when the
  // final batch finds no picture left.
  EncmuxSampleRecord LastPicture{};
  // The last thumbnail psmux gave, with the TV audio mode before it,
  // waiting for the stream bytes that follow it.
  std::vector<uint8_t> Thumbnail;
  bool HaveThumbnail = false;
  std::vector<int16_t> Joined;
  std::vector<int16_t> Stretched;
};

} // namespace encmux
