/*
 * Takes queued pictures and sound, feeds them to psmux in step and hands the multiplexed output to
 * the host, one run at a time. setUpRun opens psmux and requests the start; the thread loop sees
 * that, beginRun waits for the graph, encodeRound encodes what the planner releases, and drainRun
 * ends a stopped run while finishRun ends a failed or overflowed one. Within a batch, encodeBatch
 * goes picture by picture, feedSteps cuts a picture's repeats into steps, and drainMux collects
 * output after each step. The state, guarded by StateLock, is how other threads steer the run and
 * how a failure deep inside reaches the loop.
 */
#include "filters/encmux/worker.h"

#include "filters/common/capsule_format.h"
#include "filters/encmux/encmux.h"

#include <algorithm>
#include <cstring>

namespace encmux {

using tavisk::capsule::CAPSINK_TAG_START;
using tavisk::capsule::CAPSINK_TAG_STREAM;
using tavisk::capsule::CAPSINK_TAG_THUMBNAIL;

// Pause between two looks at the state or the graph, and before each encoding round. A round takes
// as many batches as are ready, so this does not limit the pace to one batch per 40 ms.
static constexpr DWORD PollMs = 40;

EncmuxWorker::EncmuxWorker(WorkerHost &Host, SampleQueue &Video, SampleQueue &Sound, const PsmuxBinding &Psmux,
                           const EncmuxTuning &Tuning)
    : Host(Host), Video(Video), Sound(Sound), Psmux(Psmux), Tuning(Tuning), VideoGiveup(Tuning.VideoGiveupBuffers),
      AudioGiveup(Tuning.AudioGiveupBuffers) {
  // Manual reset: once set it stays set, so whichever wait the thread reaches next sees the stop.
  StopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

// The thread is joined first, because it uses the psmux handle, the held picture and the event
// that are given up afterwards.
EncmuxWorker::~EncmuxWorker() {
  stopThread();
  endPsmux();
  SampleQueue::release(LastPicture);
  if (Held)
    Held->Release();
  if (StopEvent)
    CloseHandle(StopEvent);
}

HRESULT EncmuxWorker::startThread(int Priority) {
  // stopThread leaves the event set; without this reset a restarted thread would return at its
  // first wait.
  ResetEvent(StopEvent);
  Thread = CreateThread(nullptr, 0, threadProc, this, 0, nullptr);
  if (!Thread)
    return HRESULT(0x80070000u | (GetLastError() & 0xFFFF));
  (void)Priority; // the host scheduler decides; the number is kept for the page
  return S_OK;
}

// Waits without limit until the thread reaches its next waitStop, so it must not be called from
// the worker thread itself or under a lock that thread needs.
void EncmuxWorker::stopThread() {
  if (!Thread)
    return;
  SetEvent(StopEvent);
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  Thread = nullptr;
}

DWORD WINAPI EncmuxWorker::threadProc(LPVOID Self) {
  static_cast<EncmuxWorker *>(Self)->threadLoop();
  return 0;
}

bool EncmuxWorker::waitStop(DWORD Ms) { return WaitForSingleObject(StopEvent, Ms) == WAIT_OBJECT_0; }

// One pass is one run. Idle inside the encoding loop means a stop was requested with input
// possibly still queued, so drainRun follows. A set StopEvent, by contrast, leaves at once without
// draining.
void EncmuxWorker::threadLoop() {
  for (;;) {
    goIdle();
    while (state() != EncmuxState::StartRequested) {
      if (waitStop(PollMs))
        return;
    }
    bool Stopping = false;
    // Stopping tells a thread stop apart from the other reasons for which beginRun returns false.
    if (beginRun([&] { return Stopping = waitStop(PollMs); })) {
      while (running() && state() != EncmuxState::Idle) {
        if (waitStop(PollMs))
          return;
        encodeRound();
      }
      if (running()) {
        if (waitStop(PollMs))
          return;
        drainRun();
      }
    }
    if (Stopping)
      return;
    // Idle counts as running here, so a cancelled or fully drained run skips finishRun and gets no
    // failure notice.
    if (!running())
      finishRun();
  }
}

EncmuxState EncmuxWorker::state() {
  CAutoLock Hold(&StateLock);
  return State;
}

// A request that does not fit the state can itself lead to Failed, such as Encoding while Idle,
// which is why callers look at the state afterwards.
void EncmuxWorker::request(WorkerRequest Request) {
  CAutoLock Hold(&StateLock);
  // The inputs can finish their stop while the worker has yet to see the
  // graph run; the table would drop that stop and the run would never end.
  // It is kept, and the run stops as soon as it starts encoding.
  if (Request == WorkerRequest::Stop && State == EncmuxState::StartRequested) {
    StopBeforeEncoding = true;
    return;
  }
  State = nextState(State, Request);
  if (Request == WorkerRequest::Encoding && StopBeforeEncoding)
    State = nextState(State, WorkerRequest::Stop);
}

// The word is stored before the state changes, so it is in place when finishRun reports the
// failure.
void EncmuxWorker::fail(DWORD Word) {
  ErrorWord = Word;
  request(WorkerRequest::Fail);
}

bool EncmuxWorker::call(DWORD Word) {
  if (!psmuxFailed(Word))
    return true;
  fail(Word);
  return false;
}

// Sets Idle directly, since the state table has no way from Failed or Overflowed back to Idle. A
// kept stop is forgotten too, or it would end the next run as soon as that began.
void EncmuxWorker::goIdle() {
  {
    CAutoLock Hold(&StateLock);
    State = EncmuxState::Idle;
    StopBeforeEncoding = false;
  }
  if (Held) {
    Held->Release();
    Held = nullptr;
  }
}

// The setup is kept by pointer and read during the run, so it must outlive it. The state has to be
// Idle, as a start request in another state gives Failed. If psmux refuses, its word is kept in
// ErrorWord and the state stays as it was.
HRESULT EncmuxWorker::setUpRun(PsmuxSetup &NewSetup, IUnknown *NewHeld) {
  // Referencing the new object before releasing the old one keeps it alive when both are the same.
  if (NewHeld)
    NewHeld->AddRef();
  if (Held)
    Held->Release();
  Held = NewHeld;
  ErrorWord = 0xFFFFFFFF;
  LagPosted = false;
  HaveThumbnail = false;
  LastFlagsSent = false;
  SampleQueue::release(LastPicture);
  endPsmux();

  Setup = &NewSetup;
  PsmuxVideoParam &VideoParam = *NewSetup.ppVideoParam[0];
  PsmuxAudioParam &AudioParam = *NewSetup.ppAudioParam[0];
  // The counts are unsigned, so the difference is held at zero: 60 and 9 give 51, while 5 and 9
  // would wrap round.
  VideoParam.dwRepeatLevel = VideoGiveup >= Tuning.VideoRegularBuffers ? VideoGiveup - Tuning.VideoRegularBuffers : 0;

  DWORD Word = Psmux.Init(&Handle);
  if (!psmuxFailed(Word))
    Word = Psmux.Setup(&NewSetup, Handle);
  if (!psmuxFailed(Word)) {
    SystemHeader = {};
    Word = Psmux.GetSystemHeader(&SystemHeader, Handle);
  }
  if (psmuxFailed(Word)) {
    ErrorWord = Word;
    endPsmux();
    return E_FAIL;
  }
  Planner.startRun(Tuning, VideoParam.dwFrameRateCode, AudioParam.dwInputRate, AudioParam.dwChannels,
                   AudioParam.dwBitsPerSample);
  // Comes last, because the worker thread may begin the run as soon as it sees StartRequested.
  request(WorkerRequest::Start);
  return S_OK;
}

// Test and change happen under one lock, so the run cannot move on to Encoding in between.
// beginRun then finds the state changed and gives up without a further notice.
bool EncmuxWorker::cancelWaitingRun() {
  CAutoLock Hold(&StateLock);
  if (State != EncmuxState::StartRequested)
    return false;
  State = EncmuxState::Idle;
  StopBeforeEncoding = false;
  return true;
}

// Clearing the handle makes repeated calls harmless: Exit runs once for an opened handle.
void EncmuxWorker::endPsmux() {
  if (Handle && Psmux.Exit)
    Psmux.Exit(&Handle);
  Handle = nullptr;
}

// Sends the start record and the system header ahead of any multiplexed data. ShouldStop also
// supplies the pause between two looks at the graph; when it returns true, the state is left at
// StartRequested.
bool EncmuxWorker::beginRun(const std::function<bool()> &ShouldStop) {
  Video.clear();
  Sound.clear();
  Host.notify(ENCMUX_NOTICE_SET_UP, 0);
  for (;;) {
    if (state() != EncmuxState::StartRequested) {
      // StopEncode before the graph ran: nothing was encoded, nothing to tell.
      endPsmux();
      Video.clear();
      Sound.clear();
      return false;
    }
    bool Running = false;
    if (FAILED(Host.isRunning(Running))) {
      fail(ENCMUX_E_GRAPH_STATE);
      return false;
    }
    if (Running)
      break;
    if (ShouldStop())
      return false;
  }
  tavisk::capsule::CapsinkStartRecord Start{};
  GetSystemTime(&Start.Start);
  Start.Setup = Setup;
  if (FAILED(Host.deliver(CAPSINK_TAG_START, reinterpret_cast<const uint8_t *>(&Start), sizeof Start)) ||
      FAILED(Host.deliver(CAPSINK_TAG_STREAM, SystemHeader.pbData, SystemHeader.dwLength))) {
    // No word is stored for a refused delivery, so the failure notice carries the 0xFFFFFFFF set
    // by setUpRun.
    request(WorkerRequest::Fail);
    return false;
  }
  request(WorkerRequest::Encoding);
  if (state() == EncmuxState::Failed) {
    ErrorWord = ENCMUX_E_NOT_ENCODING;
    return false;
  }
  return true;
}

// Keeps the two newest pictures and adds the frames of the dropped ones to the older of them, so
// the stream keeps its length. Of 61 pictures with Word 0, 59 go and the new front gets Word 59,
// which stands for 60 frames.
void EncmuxWorker::thinVideoQueue() {
  size_t Count = Video.size();
  if (Count <= 2)
    return;
  uint64_t Frames = 0;
  for (size_t I = 0; I + 2 < Count; ++I) {
    Frames += uint64_t(Video.at(0).Word) + 1;
    Video.popFront();
  }
  Video.setWord(0, Video.at(0).Word + uint32_t(Frames));
}

void EncmuxWorker::encodeRound() {
  // A second record is needed in both queues; a lone one waits for more input or for drainRun.
  while (running() && Sound.size() > 1 && Video.size() > 1) {
    if (Video.size() > VideoGiveup)
      thinVideoQueue();
    if (Sound.size() > AudioGiveup) {
      // Requested again on each pass while the queue is long. The table leaves Lagging and Idle
      // unchanged, and LagPosted limits the notice to one per run.
      request(WorkerRequest::Lagging);
      if (state() == EncmuxState::Failed) {
        ErrorWord = ENCMUX_E_LAGGING;
        return;
      }
    }
    if (state() == EncmuxState::Lagging && !LagPosted) {
      LagPosted = true;
      Host.notify(ENCMUX_NOTICE_LAGGING, 0);
    }
    Batch B;
    if (!Planner.plan(Video, Sound, false, B))
      return;
    if (!encodeBatch(B))
      return;
  }
}

// The order matters: remaining batches, the final batch with the last flags, the output psmux
// still holds, then its closing bytes as the last stream delivery. The ended notice goes out once
// psmux is closed and the queues are empty, and is left out if the run failed or overflowed
// meanwhile.
void EncmuxWorker::drainRun() {
  while (running() && Sound.size() > 1 && Video.size() >= 2) {
    Batch B;
    if (!Planner.plan(Video, Sound, false, B) || !encodeBatch(B))
      break;
  }
  if (!running())
    return;
  Batch Final;
  if (Planner.plan(Video, Sound, true, Final)) {
    if (!encodeBatch(Final))
      return;
  }
  // However the last batch went, the streams end and the stream's end is
  // delivered, so the capsule is whole.
  if (!LastFlagsSent && !endStreams())
    return;
  if (!drainMux(true))
    return;
  PsmuxMuxData Last{};
  if (!call(Psmux.GetLastMuxData(&Last, Handle)))
    return;
  if (Last.pbData && Last.dwLength && FAILED(Host.deliver(CAPSINK_TAG_STREAM, Last.pbData, Last.dwLength))) {
    request(WorkerRequest::Fail);
    return;
  }
  endPsmux();
  SampleQueue::release(LastPicture);
  Video.clear();
  Sound.clear();
  if (running())
    Host.notify(ENCMUX_NOTICE_ENDED, 0);
}

// The queues are emptied after the inputs are told to stop, since samples arriving later would
// otherwise stay queued.
void EncmuxWorker::finishRun() {
  Host.stopInputs();
  Sleep(100);
  endPsmux();
  SampleQueue::release(LastPicture);
  Video.clear();
  Sound.clear();
  if (state() == EncmuxState::Overflowed)
    Host.notify(ENCMUX_NOTICE_OVERFLOW, 0);
  else
    Host.notify(ENCMUX_NOTICE_FAILED, LPARAM(DWORD(ErrorWord)));
}

// Used when no batch carried the last flags. The last encoded picture is sent once more, which
// adds one frame to the video. The audio call has a sample count of zero; Silence just gives
// pSamples something to point to.
bool EncmuxWorker::endStreams() {
  static const int16_t Silence[2] = {};
  PsmuxAudioData Audio{};
  Audio.pSamples = Silence;
  Audio.dwSampleRate = Setup->ppAudioParam[0]->dwInputRate;
  Audio.dwChannels = Setup->ppAudioParam[0]->dwChannels;
  Audio.dwLast = 1;
  // A run stopped before a whole frame of sound came has encoded no picture
  // yet: the one still queued ends the video stream, which cannot end
  // without any.
  if (!LastPicture.Data && Video.size() > 0)
    LastPicture = Video.hold(0);
  if (LastPicture.Data) {
    PsmuxVideoData Picture{};
    Picture.dwFrameNumber = DWORD(Planner.framesEncoded());
    Picture.pPicture = LastPicture.Data;
    Picture.dwReserved6[0] = DWORD(LastPicture.Length);
    Picture.dwReserved6[1] = 1;
    Picture.dwLast = 1;
    if (!call(Psmux.PutVideoData(&Picture, Handle)))
      return false;
    Planner.noteEncoded(1, 0);
  }
  if (!call(Psmux.PutAudioData(&Audio, Handle)))
    return false;
  LastFlagsSent = true;
  return true;
}

// Without Final it returns once psmux reports a nonzero status; with Final it goes on until status
// 2. False means a call or delivery failed or the run is no longer running.
bool EncmuxWorker::drainMux(bool Final) {
  int IdleRounds = 0;
  for (;;) {
    PsmuxMuxData Data{};
    if (!call(Psmux.GetMuxData(&Data, Handle)))
      return false;
    if (Data.pbData && Data.dwLength) {
      // A thumbnail goes out just before the next stream bytes: its record
      // points where they begin, which it would anyway, and a thumbnail that
      // no byte follows is never pointed at the end of the stream.
      if (HaveThumbnail && FAILED(Host.deliver(CAPSINK_TAG_THUMBNAIL, Thumbnail.data(), Thumbnail.size()))) {
        request(WorkerRequest::Fail);
        return false;
      }
      HaveThumbnail = false;
      if (FAILED(Host.deliver(CAPSINK_TAG_STREAM, Data.pbData, Data.dwLength))) {
        request(WorkerRequest::Fail);
        return false;
      }
    }
    PsmuxInfo Info{};
    Info.dwVideoIndex = 0;
    if (!call(Psmux.GetInfo(&Info, Handle)))
      return false;
    if (Info.dwThumbnailCount >= 1 && Info.ppThumbnails && Info.ppThumbnails[0]) {
      // Four bytes of Mode come before the image. The image is copied because it is delivered only
      // with later stream bytes, after psmux has been flushed.
      Thumbnail.resize(4 + tavisk::capsule::ThumbnailSize);
      uint32_t Mode = Sound.size() ? Sound.at(0).Word : 1;
      std::memcpy(Thumbnail.data(), &Mode, 4);
      std::memcpy(Thumbnail.data() + 4, Info.ppThumbnails[0], tavisk::capsule::ThumbnailSize);
      HaveThumbnail = true;
    }
    Psmux.FlusMuxData(Handle);
    if (!running())
      return false;
    if (!Final) {
      if (Data.dwStatus != 0)
        return true;
      continue;
    }
    if (Data.dwStatus == 2)
      return true;
    // Every stream has its last input: a multiplexer that gives nothing and
    // has not ended will never end.
    IdleRounds = Data.dwLength ? 0 : IdleRounds + 1;
    if (IdleRounds >= 2) {
      fail(ENCMUX_E_STREAM_END);
      return false;
    }
  }
}

// Feeds one picture with its sound, at most InputMaxDroppedFrame + 1 frames a step. With a setting
// of 5, 14 frames and 22423 samples become steps of 6, 6 and 2 frames with 9606, 9606 and 3211
// samples, the last taking the rounding remainder. Frames must not be zero, as the sound is
// divided by it.
bool EncmuxWorker::feedSteps(const EncmuxSampleRecord &Picture, uint64_t Frames, const int16_t *SoundAt,
                             uint64_t Samples, bool LastRecord, bool Final) {
  const PsmuxAudioParam &AudioParam = *Setup->ppAudioParam[0];
  const uint64_t StepMax = uint64_t(Tuning.InputMaxDroppedFrame) + 1;
  const uint64_t PerFrame = Samples / Frames;
  uint64_t FramesLeft = Frames, SamplesLeft = Samples;
  while (FramesLeft > 0) {
    uint64_t StepFrames = std::min(FramesLeft, StepMax);
    bool LastStep = StepFrames == FramesLeft;
    uint64_t StepSamples = LastStep ? SamplesLeft : StepFrames * PerFrame;
    // Set too early, this flag would end the streams with steps still to come.
    bool Last = Final && LastRecord && LastStep;

    PsmuxVideoData V{};
    V.dwStreamIndex = 0;
    V.dwFrameNumber = DWORD(Planner.framesEncoded());
    V.pPicture = Picture.Data;
    V.dwReserved6[0] = DWORD(Picture.Length);
    V.dwReserved6[1] = 1;
    V.dwFieldOrderVariant = 0;
    V.dwLast = Last;
    size_t Queued = Video.size();
    // With 9 regular buffers, 12 queued pictures give level 3, and 4 give 0 instead of wrapping.
    V.dwLevel = Queued > Tuning.VideoRegularBuffers ? DWORD(Queued - Tuning.VideoRegularBuffers) : 0;
    V.dwCopiesAfter = DWORD(StepFrames - 1);
    if (!call(Psmux.PutVideoData(&V, Handle)))
      return false;

    PsmuxAudioData A{};
    A.dwStreamIndex = 0;
    A.pSamples = SoundAt;
    A.dwReserved6 = DWORD(StepSamples * Planner.bytesPerSampleFrame());
    A.dwSampleCount = DWORD(StepSamples);
    A.dwSampleRate = AudioParam.dwInputRate;
    A.dwChannels = AudioParam.dwChannels;
    A.dwLast = Last;
    if (!call(Psmux.PutAudioData(&A, Handle)))
      return false;
    if (Last)
      LastFlagsSent = true;
    if (!drainMux(false))
      return false;
    Planner.noteEncoded(StepFrames, StepSamples);
    SoundAt += StepSamples * AudioParam.dwChannels;
    FramesLeft -= StepFrames;
    SamplesLeft -= StepSamples;
  }
  return true;
}

bool EncmuxWorker::encodeBatch(const Batch &B) {
  const uint32_t Channels = std::max<DWORD>(Setup->ppAudioParam[0]->dwChannels, 1);
  // The batch's sound as one block: a single record as it stands, several
  // joined, after which all but the first leave the queue.
  std::vector<EncmuxSampleRecord> Blocks;
  for (size_t I = 0; I < B.SoundRecords; ++I)
    Blocks.push_back(Sound.hold(I));
  auto ReleaseBlocks = [&] {
    for (EncmuxSampleRecord &Block : Blocks)
      SampleQueue::release(Block);
  };
  const int16_t *Pcm = Blocks.empty() ? nullptr : reinterpret_cast<const int16_t *>(Blocks[0].Data);
  if (Blocks.size() > 1) {
    Joined.clear();
    for (const EncmuxSampleRecord &Block : Blocks) {
      const int16_t *Samples = reinterpret_cast<const int16_t *>(Block.Data);
      size_t Count = Block.Data ? size_t(std::max<LONG>(Block.Length, 0)) / sizeof(int16_t) : 0;
      Joined.insert(Joined.end(), Samples, Samples + Count);
    }
    // Index 1 each time, because removal moves the next record into that place. The sample and
    // data pointers name the record expected there; if it cannot be removed, the run fails.
    for (size_t I = 1; I < Blocks.size(); ++I) {
      if (!Sound.removeAt(1, Blocks[I].Sample, Blocks[I].Data)) {
        ReleaseBlocks();
        fail(ENCMUX_E_SOUND_RECORDS);
        return false;
      }
    }
    Pcm = Joined.data();
  }
  uint64_t Samples = B.RawSamples;
  // With interval 0 the sound goes through as it came. Otherwise 19200 samples may become 19392,
  // for example, with a blended one added about every 99.
  if (B.CorrectedSamples != B.RawSamples && B.Interval != 0) {
    Stretched.assign(size_t(B.CorrectedSamples) * Channels, 0);
    Planner.stretch(Pcm, B.RawSamples, B.CorrectedSamples, B.Interval, Channels, Stretched.data());
    Pcm = Stretched.data();
    Samples = B.CorrectedSamples;
  }

  bool Ok = true;
  uint64_t FramesOpen = uint64_t(std::max<int64_t>(B.Frames, 0));
  uint64_t SamplesLeft = Samples;
  for (size_t R = 0; R < B.VideoRecords && Ok; ++R) {
    EncmuxSampleRecord Picture = Video.hold(0);
    uint64_t Frames = std::min<uint64_t>(uint64_t(Picture.Word) + 1, FramesOpen);
    bool LastRecord = R + 1 == B.VideoRecords;
    // Sound is shared out by frames and the last picture takes the rest: 4804 samples over three
    // single-frame pictures give 1601, 1601 and 1602.
    uint64_t Share = LastRecord ? SamplesLeft : Samples / uint64_t(B.Frames) * Frames;
    if (Frames == 0 || Share < Frames) {
      SampleQueue::release(Picture);
      fail(ENCMUX_E_SOUND_SHARE);
      Ok = false;
      break;
    }
    Ok = feedSteps(Picture, Frames, Pcm, Share, LastRecord, B.Final);
    Pcm += Share * Channels;
    SamplesLeft -= Share;
    FramesOpen -= Frames;
    SampleQueue::release(LastPicture);
    // The hold passes to LastPicture instead of being released, so endStreams can still send the
    // picture after it has left the queue.
    LastPicture = Picture;
    // Word counts repeats, so a record stands for Word + 1 frames. If 10 frames of a record with
    // Word 13 are used, 4 remain and Word becomes 3.
    if (Frames < uint64_t(Picture.Word) + 1)
      Video.setWord(0, Picture.Word - uint32_t(Frames));
    else
      Video.popFront();
  }
  ReleaseBlocks();
  if (!Ok)
    return false;
  // The front record stays queued until now because drainMux reads its Word for thumbnails made
  // during the batch.
  if (B.SoundRecords > 0)
    Sound.popFront();
  return true;
}

} // namespace encmux
