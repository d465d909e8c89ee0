// The splitter filter: its input pin, its state, its positions and the pull
// thread that walks the stream.
#include "platform/dshow/mpegsplit/splitter.h"

#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/byte_source.h"
#include "platform/dshow/mpegsplit/video_time_end.h"
#include "platform/dshow/mpegsplit/video_time_zero.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tavisk::dshow::mpegsplit {

namespace {

// The head read at connection is bounded: a stream that shows no stream in
// its first megabytes is not one to play.
constexpr LONGLONG kHeadLimit = LONGLONG(4) << 20;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kPictureStartCode = 0x00;
// Seeking walks at most this far from a guess before it guesses earlier.
constexpr int kLocateTries = 10;
// A capsule still being recorded is presented as 46,800 s at its first
// pack's mux rate (a VideoCD one scaled by 2352/2324): a stated length that
// long is never taken for a finished file, whose tail could be read.
constexpr LONGLONG kRecordingSeconds = 46000;
// The tail read for a finished file's last stamp, and how far it may grow
// when the last bytes hold none of the stream's stamps.
constexpr LONG kTailBytes = 256 * 1024;
constexpr LONG kTailLimit = 4 * 1024 * 1024;

REFERENCE_TIME ticksToTime(int64_t Ticks) { return Ticks * 1000 / 9; }
constexpr REFERENCE_TIME kNoTime = MpegSplitterNoTime;

// The temporal reference (the place in its group, in display order) of the
// first picture that starts in Data[From, Size), or -1 when none starts
// there with its header whole.
int firstTemporalReference(const uint8_t *Data, size_t Size, size_t From) {
  const size_t At = From + findStartCode(Data + From, Size - From, kPictureStartCode);
  if (At + 6 > Size)
    return -1;
  return Data[At + 4] << 2 | Data[At + 5] >> 6;
}

// Bytes at BytesPerSecond for Time, without overflow for long streams; a
// time too far for any stream saturates.
LONGLONG bytesFor(REFERENCE_TIME Time, LONGLONG BytesPerSecond) {
  if (BytesPerSecond <= 0 || Time / UNITS > INT64_MAX / BytesPerSecond - 1)
    return BytesPerSecond <= 0 ? 0 : INT64_MAX;
  return Time / UNITS * BytesPerSecond + Time % UNITS * BytesPerSecond / UNITS;
}

// The time Bytes take at BytesPerSecond; saturates for a stated length no
// stream has.
REFERENCE_TIME timeFor(LONGLONG Bytes, LONGLONG BytesPerSecond) {
  if (Bytes / BytesPerSecond > INT64_MAX / UNITS - 1)
    return MAX_TIME;
  return Bytes / BytesPerSecond * UNITS + Bytes % BytesPerSecond * UNITS / BytesPerSecond;
}

// How the reader reports a read that came short before its stated length:
// what a stream still being written has not written yet. That is an end,
// as a short read is; any other failure is the reader's own error.
bool endsTheStream(HRESULT Read) { return SUCCEEDED(Read) || Read == E_FAIL; }

} // namespace

// --- SplitterInputPin ---------------------------------------------------------------

SplitterInputPin::SplitterInputPin(MpegSplitter *Filter, CCritSec *Lock, HRESULT *Result)
    : CBasePin("Splitter input", Filter, Lock, Result, "Input", PINDIR_INPUT), Splitter(Filter) {}

SplitterInputPin::~SplitterInputPin() {
  if (Reader)
    Reader->Release();
}

HRESULT SplitterInputPin::CheckMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Stream)
    return S_FALSE;
  const GUID &Sub = *Type->Subtype();
  // One parser reads both layers, so either class takes either; a stream
  // of unknown kind is judged by its head when it connects.
  return Sub == MEDIASUBTYPE_MPEG1System || Sub == MEDIASUBTYPE_MPEG1VideoCD || Sub == MEDIASUBTYPE_MPEG2_PROGRAM ||
                 Sub == GUID_NULL
             ? S_OK
             : S_FALSE;
}

HRESULT SplitterInputPin::CheckConnect(IPin *Pin) {
  HRESULT Result = CBasePin::CheckConnect(Pin);
  if (FAILED(Result))
    return Result;
  if (Reader)
    Reader->Release();
  Reader = nullptr;
  return Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
}

HRESULT SplitterInputPin::CompleteConnect(IPin *) { return Splitter->connectReader(Reader); }

HRESULT SplitterInputPin::BreakConnect() {
  Splitter->disconnectReader();
  if (Reader)
    Reader->Release();
  Reader = nullptr;
  return S_OK;
}

// --- MpegSplitter -------------------------------------------------------------------

MpegSplitter::MpegSplitter(LPUNKNOWN Outer, HRESULT *Result, REFCLSID Clsid, LPCSTR Name)
    : CBaseFilter(Name, Outer, &m_Lock, Clsid, Result) {
  HRESULT Made = S_OK;
  Input.reset(new (std::nothrow) SplitterInputPin(this, &m_Lock, &Made));
  if (Result && (!Input || FAILED(Made)))
    *Result = Input ? Made : E_OUTOFMEMORY;
}

MpegSplitter::~MpegSplitter() {
  stopPulling();
  Outputs.clear();
  Source.reset();
  Input.reset();
}

CUnknown *MpegSplitter::CreateMpeg1(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) MpegSplitter(Outer, Result, CLSID_MPEG1Splitter, "MPEG-1 Stream Splitter");
}

CUnknown *MpegSplitter::CreateMpeg2(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) MpegSplitter(Outer, Result, CLSID_MMSPLITTER, "MPEG-2 Splitter");
}

int MpegSplitter::GetPinCount() { return (Input ? 1 : 0) + int(Outputs.size()); }

CBasePin *MpegSplitter::GetPin(int Index) {
  if (Index == 0)
    return Input.get();
  if (Index < 1 || Index > int(Outputs.size()))
    return nullptr;
  return Outputs[size_t(Index - 1)].get();
}

HRESULT MpegSplitter::connectReader(IAsyncReader *Reader) {
  if (!Reader)
    return E_UNEXPECTED;
  auto Bytes = std::make_unique<ByteSource>(Reader);
  ProgramHead Found;
  if (!readProgramHead(*Bytes, kHeadLimit, Found))
    return VFW_E_TYPE_NOT_ACCEPTED;
  LONGLONG Total = 0, Available = 0;
  Reader->Length(&Total, &Available);
  // The length is taken as the reader states it: a stream still being
  // written states what it will be, and its tail is never read for a time.
  dropOutputs();
  Source = std::move(Bytes);
  Head = Found;
  TotalBytes = Total;
  HRESULT Result = S_OK;
  if (Head.HaveVideo)
    Outputs.emplace_back(new (std::nothrow)
                             SplitterOutputPin(this, &m_Lock, &Result, "Video", videoMediaType(Head.Video)));
  if (SUCCEEDED(Result) && Head.HaveAudio)
    Outputs.emplace_back(new (std::nothrow)
                             SplitterOutputPin(this, &m_Lock, &Result, "Audio", audioMediaType(Head.Audio)));
  if (FAILED(Result) || std::any_of(Outputs.begin(), Outputs.end(), [](auto &P) { return !P; })) {
    dropOutputs();
    return FAILED(Result) ? Result : E_OUTOFMEMORY;
  }
  StartAt = 0;
  StopAt = MAX_TIME;
  {
    std::lock_guard<std::mutex> Guard(TimingLock);
    TimingKnown = false;
  }
  IncrementPinVersion();
  return S_OK;
}

void MpegSplitter::disconnectReader() {
  stopPulling();
  dropOutputs();
  {
    std::lock_guard<std::mutex> Guard(TimingLock);
    TimingKnown = false;
    Source.reset();
  }
  IncrementPinVersion();
}

void MpegSplitter::dropOutputs() {
  for (auto &Pin : Outputs) {
    if (!Pin || !Pin->IsConnected())
      continue;
    IPin *Peer = Pin->GetConnected();
    Peer->Disconnect();
    Pin->Disconnect();
  }
  Outputs.clear();
}

STDMETHODIMP MpegSplitter::Pause() {
  CAutoLock Guard(&m_Lock);
  const bool FromStop = m_State == State_Stopped;
  HRESULT Result = CBaseFilter::Pause();
  if (FAILED(Result) || !FromStop)
    return Result;
  if (Source && !Outputs.empty()) {
    // The timing first, while the graph is still pausing: a source that
    // seeks for the stream's tail (a server recording) stalls here, before
    // a graph that runs starts its clock, not under the first pictures,
    // which would come late.
    timing();
    startPulling();
  }
  return Result;
}

STDMETHODIMP MpegSplitter::Stop() {
  CAutoLock Guard(&m_Lock);
  Stopping = true;
  // The pins go inactive first: that releases a puller that waits for room
  // in a queue.
  HRESULT Result = CBaseFilter::Stop();
  stopPulling();
  return Result;
}

void MpegSplitter::startPulling() {
  stopPulling();
  Stopping = false;
  REFERENCE_TIME Start, Stop;
  double Rate;
  {
    CAutoLock Seek(&m_SeekLock);
    Start = StartAt;
    Stop = StopAt;
    Rate = PlayRate;
  }
  Puller = std::thread([this, Start, Stop, Rate] { pull(locate(Start), Start, Stop, Rate); });
}

void MpegSplitter::stopPulling() {
  Stopping = true;
  if (Puller.joinable())
    Puller.join();
}

void MpegSplitter::pull(Entry From, REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  // Timing first: measuring it may settle the streams' first stamps.
  LONGLONG Duration = 0;
  const REFERENCE_TIME SegmentStop = Stop != MAX_TIME ? Stop : SUCCEEDED(duration(&Duration)) ? Duration : MAX_TIME;
  // Only connected pins take data: an unconnected one has no thread to
  // empty its queue.
  std::vector<StreamState> Streams;
  for (auto &Pin : Outputs) {
    if (!Pin->IsConnected())
      continue;
    StreamState S;
    S.Pin = Pin.get();
    S.Video = Pin.get() == Outputs.front().get() && Head.HaveVideo;
    S.Id = S.Video ? Head.VideoId : Head.AudioId;
    S.Base = S.Video ? Head.VideoBase : Head.AudioBase;
    S.EntryTime = S.Video ? From.Time : kNoTime;
    Streams.push_back(S);
  }
  for (StreamState &S : Streams) {
    S.Pin->setSoleStream(Streams.size() == 1);
    QueuedUnit Segment;
    Segment.What = QueuedUnit::Segment;
    Segment.Start = Start;
    Segment.Stop = SegmentStop;
    Segment.Rate = Rate;
    S.Pin->push(std::move(Segment));
  }

  // The walk reads the way the seek's walk read, from where it began, up
  // to the entry it chose: a reader that scales positions gives the same
  // bytes for the same reads, but not for a read begun elsewhere.
  // Video payloads stay in the block they were read into while video made
  // up at least half of the last block: the blocks a video queue holds are
  // then at most about twice its bytes. Other payloads are copied out.
  auto Buffer = std::make_shared<std::vector<uint8_t>>();
  size_t Done = 0, VideoBytes = 0;
  bool Share = false;
  LONGLONG Position = From.WalkFrom, BufferAt = From.WalkFrom;
  // A start past the end (a seek beyond the duration) has nothing to walk.
  bool AtEnd = Start > SegmentStop, Finished = false;
  HRESULT Failed = S_OK;
  while (!Stopping && !AtEnd && !Finished) {
    Share = Done > 0 && VideoBytes * 2 >= Done;
    VideoBytes = 0;
    if (Buffer.use_count() == 1) {
      // No unit holds the block any more; what the delivery threads read of
      // it happened before they let it go.
      std::atomic_thread_fence(std::memory_order_acquire);
      Buffer->erase(Buffer->begin(), Buffer->begin() + std::ptrdiff_t(Done));
    } else {
      // Queued video units still point into this block: what is left of
      // it goes into a new one.
      auto Next = std::make_shared<std::vector<uint8_t>>();
      Next->reserve(Buffer->size() - Done + size_t(ByteSource::kChunkBytes));
      Next->assign(Buffer->begin() + std::ptrdiff_t(Done), Buffer->end());
      Buffer = std::move(Next);
    }
    BufferAt += LONGLONG(Done);
    Done = 0;
    LONG Got = 0;
    // A short read ends the stream: what a growing stream has not written
    // yet is not waited for here. A reader's error ends it too, but as an
    // error (a server gone is not the end of its recording).
    const HRESULT Read = Source->read(Position, *Buffer, &Got, Stopping);
    AtEnd = Read != S_OK || Got == 0;
    if (!endsTheStream(Read) && Read != VFW_E_WRONG_STATE)
      Failed = Read;
    Position += Got;
    while (!Stopping) {
      const LONGLONG UnitAt = BufferAt + LONGLONG(Done);
      Unit U = nextUnit(Buffer->data() + Done, Buffer->size() - Done, AtEnd);
      if (U.Kind == UnitKind::NeedMore)
        break;
      Done += U.Consumed;
      if (U.Kind != UnitKind::Packet || UnitAt < From.Offset)
        continue;
      auto S = std::find_if(Streams.begin(), Streams.end(),
                            [&](const StreamState &E) { return E.Id == U.Packet.StreamId; });
      if (S == Streams.end())
        continue;
      if (S->Video)
        VideoBytes += U.Packet.PayloadSize;
      if (!route(*S, S->Video && Share ? &Buffer : nullptr, U.Packet, Start, Stop)) {
        Finished = true;
        break;
      }
    }
  }
  if (Stopping)
    return;
  if (FAILED(Failed)) {
    // What was read before the failure still plays; the graph learns of the
    // error rather than of an end.
    NotifyEvent(EC_ERRORABORT, Failed, 0);
    return;
  }
  for (StreamState &S : Streams) {
    QueuedUnit End;
    End.What = QueuedUnit::EndOfStream;
    S.Pin->push(std::move(End));
  }
}

bool MpegSplitter::route(StreamState &Stream, const std::shared_ptr<std::vector<uint8_t>> *Block,
                         const PesPacket &Packet, REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  const uint8_t *Data = Packet.Payload;
  size_t Size = Packet.PayloadSize;
  REFERENCE_TIME Time = Packet.HasPts ? ticksToTime(stampDistance(Packet.Pts, Stream.Base)) : kNoTime;
  if (Stream.WaitSync) {
    // After a start or a seek, video begins at a sequence header and audio
    // at a frame header.
    const size_t At = Stream.Video ? findStartCode(Data, Size, kSequenceHeaderCode) : findAudioFrame(Data, Size);
    if (At >= Size)
      return true;
    // The packet's stamp belongs to the first picture that starts in it.
    // When that picture is left out, or the packet has no stamp, the
    // group's first picture takes the time seeking found for it, or goes
    // without a stamp.
    if (Stream.Video && (!Packet.HasPts || findStartCode(Data, At, kPictureStartCode) < At))
      Time = Stream.EntryTime;
    Data += At;
    Size -= At;
    Stream.WaitSync = false;
  }
  return Size == 0 || deliverPayload(Stream, Block, Data, Size, Time, Start, Stop);
}

bool MpegSplitter::deliverPayload(StreamState &Stream, const std::shared_ptr<std::vector<uint8_t>> *Block,
                                  const uint8_t *Data, size_t Size, REFERENCE_TIME Time, REFERENCE_TIME Start,
                                  REFERENCE_TIME Stop) {
  QueuedUnit Unit;
  if (Time != kNoTime) {
    if (Stream.Video && Stop != MAX_TIME && Time > Stop)
      return false;
    Unit.Timed = true;
    Unit.Start = Time - Start;
    Unit.Stop = Unit.Start + 1;
    Unit.SyncPoint = true;
  }
  Unit.Discontinuity = Stream.Discontinuity;
  Stream.Discontinuity = false;
  if (Block) {
    Unit.Block = *Block;
    Unit.Bytes = Data;
  } else {
    auto Own = std::make_shared<const std::vector<uint8_t>>(Data, Data + Size);
    Unit.Bytes = Own->data();
    Unit.Block = std::move(Own);
  }
  Unit.Size = Size;
  Stream.Pin->push(std::move(Unit));
  return true;
}

MpegSplitter::Entry MpegSplitter::locate(REFERENCE_TIME Target) {
  const LONGLONG BytesPerSecond = timing().BytesPerSecond;
  // From the start, the first sequence header's picture is time zero by
  // definition of the stream's stamps.
  Entry Start;
  if (Head.HaveVideo && Head.VideoStamped)
    Start.Time = 0;
  if (Target <= 0 || BytesPerSecond == 0 || !Source)
    return Start;
  const LONGLONG Guess = bytesFor(Target, BytesPerSecond);
  LONGLONG Back = 0;
  for (int Try = 0; Try < kLocateTries && !Stopping; ++Try) {
    const LONGLONG From = std::max<LONGLONG>(0, Guess - Back);
    // Walk forward to the first entry point past Target, keeping the last
    // one before it. Neither the guess nor any byte position is trusted:
    // entries are found by their start codes and judged by their stamps.
    const LONGLONG Window = Back + 2 * BytesPerSecond + ByteSource::kChunkBytes;
    EntryJudge Judge(*this, Target, From);
    std::vector<uint8_t> Buffer;
    size_t Done = 0;
    LONGLONG Position = From, BufferAt = From;
    bool AtEnd = false;
    while (!AtEnd && !Judge.Past && Position - From < Window && !Stopping) {
      Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
      BufferAt += LONGLONG(Done);
      Done = 0;
      LONG Got = 0;
      AtEnd = Source->read(Position, Buffer, &Got, Stopping) != S_OK || Got == 0;
      Position += Got;
      while (!Judge.Past) {
        const LONGLONG UnitAt = BufferAt + LONGLONG(Done);
        Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
        if (U.Kind == UnitKind::NeedMore)
          break;
        Done += U.Consumed;
        if (U.Kind == UnitKind::Packet)
          Judge.take(U.Packet, UnitAt);
      }
    }
    if (Judge.Best.Offset >= 0)
      return Judge.Best;
    if (From == 0)
      return Start;
    Back = Back ? Back * 2 : BytesPerSecond / 2;
  }
  return Start;
}

void MpegSplitter::EntryJudge::take(const PesPacket &P, LONGLONG At) {
  const ProgramHead &Head = Splitter.Head;
  if (!Head.HaveVideo) {
    // Sound: every stamped packet is an entry, its stamp its time.
    if (P.StreamId != Head.AudioId || !P.HasPts)
      return;
    judge(At, ticksToTime(stampDistance(P.Pts, Head.AudioBase)));
    return;
  }
  if (P.StreamId != Head.VideoId)
    return;
  // A sequence header opens an entry, timed by its group's first picture
  // (the first that decodes from there). A packet's stamp is that of the
  // first picture starting in it, which may still belong to the group
  // before, so the entry is timed from the first stamp of one of its own
  // pictures and the places of both in the group.
  const size_t Sequence = findStartCode(P.Payload, P.PayloadSize, kSequenceHeaderCode);
  const bool Opens = Sequence < P.PayloadSize;
  if (Opens) {
    Open = At;
    OpenPlace = firstTemporalReference(P.Payload, P.PayloadSize, Sequence);
  }
  if (Open < 0)
    return;
  const int Place = firstTemporalReference(P.Payload, P.PayloadSize, Opens ? Sequence : 0);
  if (OpenPlace < 0)
    OpenPlace = Place;
  if (!P.HasPts || Place < 0 || OpenPlace < 0 || (Opens && findStartCode(P.Payload, Sequence, kPictureStartCode) < Sequence))
    return;
  const LONGLONG Entry = Open;
  Open = -1;
  judge(Entry, ticksToTime(stampDistance(P.Pts, Head.VideoBase)) + (OpenPlace - Place) * Head.Video.FramePeriod);
}

void MpegSplitter::EntryJudge::judge(LONGLONG At, REFERENCE_TIME Time) {
  if (Time > Target) {
    Past = true;
    return;
  }
  Best.Offset = At;
  Best.Time = Time;
}

bool MpegSplitter::isSeekingPin(const SplitterOutputPin *Pin) const {
  return !Outputs.empty() && Outputs.front().get() == Pin;
}

HRESULT MpegSplitter::duration(LONGLONG *Duration) {
  if (!Duration)
    return E_POINTER;
  const Timing T = timing();
  if (T.BytesPerSecond == 0)
    return E_FAIL;
  *Duration = T.Duration;
  return S_OK;
}

MpegSplitter::Timing MpegSplitter::timing() {
  std::lock_guard<std::mutex> Guard(TimingLock);
  if (!TimingKnown && Source) {
    Measured = measureTiming();
    TimingKnown = true;
  }
  return TimingKnown ? Measured : Timing{};
}

MpegSplitter::Timing MpegSplitter::measureTiming() {
  Timing T;
  // Length x 8 / (mux rate x 400 bit/s): all that is known of a stream
  // still being written, whose tail must not be waited for.
  const LONGLONG MuxBytes = LONGLONG(Head.MuxRate) * 50;
  if (MuxBytes > 0) {
    T.BytesPerSecond = MuxBytes;
    T.Duration = timeFor(TotalBytes, MuxBytes);
  }
  LONGLONG Total = 0, Available = 0;
  Source->length(&Total, &Available);
  const bool Finished = Total > 0 && Available >= Total && (MuxBytes == 0 || TotalBytes / MuxBytes < kRecordingSeconds);
  // A finished file plays as long as its stamps say: muxers often state a
  // rate above what their packs carry, which made a file seem far shorter.
  REFERENCE_TIME Span = 0;
  if (!Finished)
    return T;
  restampFromHead(Total);
  if (!stampsSpan(Total, &Span))
    return T;
  T.Duration = Span;
  T.BytesPerSecond = std::max<LONGLONG>(1, LONGLONG(double(Total) * UNITS / double(Span)));
  return T;
}

void MpegSplitter::restampFromHead(LONGLONG Total) {
  std::vector<uint8_t> Bytes;
  if (FAILED(Source->readNow(0, LONG(std::min<LONGLONG>(Total, kTailBytes)), Bytes)))
    return;
  bool VideoDone = !Head.HaveVideo, AudioDone = !Head.HaveAudio;
  VideoTimeZero VideoZero;
  for (size_t Done = 0; !(VideoDone && AudioDone);) {
    const Unit U = nextUnit(Bytes.data() + Done, Bytes.size() - Done, true);
    if (U.Kind == UnitKind::NeedMore)
      break;
    Done += U.Consumed;
    const PesPacket &P = U.Packet;
    if (U.Kind != UnitKind::Packet)
      continue;
    // The same rule as at connection: video counts from the first sequence
    // header's picture, audio from the first frame's packet.
    if (!VideoDone && P.StreamId == Head.VideoId) {
      VideoZero.take(P.Payload, P.PayloadSize, P.HasPts, P.Pts);
      if (VideoZero.known()) {
        Head.VideoBase = VideoZero.stamp(Head.Video.FramePeriod);
        Head.VideoStamped = VideoDone = true;
      }
    } else if (!AudioDone && P.HasPts && P.StreamId == Head.AudioId && findAudioFrame(P.Payload, P.PayloadSize) < P.PayloadSize) {
      Head.AudioBase = P.Pts;
      Head.AudioStamped = AudioDone = true;
    }
  }
}

bool MpegSplitter::stampsSpan(LONGLONG Total, REFERENCE_TIME *Span) {
  const bool Video = Head.HaveVideo;
  if (!(Video ? Head.VideoStamped : Head.AudioStamped))
    return false;
  const uint8_t Id = Video ? Head.VideoId : Head.AudioId;
  const uint64_t Base = Video ? Head.VideoBase : Head.AudioBase;
  const REFERENCE_TIME Frame =
      Video ? Head.Video.FramePeriod
            : Head.Audio.SampleRate ? REFERENCE_TIME(Head.Audio.SamplesPerFrame()) * UNITS / Head.Audio.SampleRate : 0;
  for (LONG Bytes = kTailBytes;; Bytes *= 4) {
    const LONGLONG From = std::max<LONGLONG>(0, Total - Bytes);
    std::vector<uint8_t> Tail;
    if (Source->readNow(From, LONG(Total - From), Tail) != S_OK)
      return false;
    // Video: the last picture in display order, which need not carry a
    // stamp. Sound: the largest stamp.
    VideoTimeEnd End(Base, Frame);
    bool Found = false;
    int64_t Last = 0;
    for (size_t Done = 0;;) {
      const Unit U = nextUnit(Tail.data() + Done, Tail.size() - Done, true);
      if (U.Kind == UnitKind::NeedMore)
        break;
      Done += U.Consumed;
      if (U.Kind != UnitKind::Packet || U.Packet.StreamId != Id)
        continue;
      if (Video) {
        End.take(U.Packet.Payload, U.Packet.PayloadSize, U.Packet.HasPts, U.Packet.Pts);
        continue;
      }
      if (!U.Packet.HasPts)
        continue;
      const int64_t Distance = stampDistance(U.Packet.Pts, Base);
      Last = Found ? std::max(Last, Distance) : Distance;
      Found = true;
    }
    if (Video ? End.known() : Found) {
      *Span = Video ? End.end() : Last < 0 ? 0 : ticksToTime(Last) + Frame;
      return *Span > 0;
    }
    if (From == 0 || Bytes >= kTailLimit)
      return false;
  }
}

void MpegSplitter::positions(LONGLONG *Current, LONGLONG *Stop) {
  CAutoLock Seek(&m_SeekLock);
  if (Current)
    *Current = StartAt;
  if (Stop) {
    LONGLONG Duration = MAX_TIME;
    *Stop = StopAt != MAX_TIME ? StopAt : SUCCEEDED(duration(&Duration)) ? Duration : MAX_TIME;
  }
}

HRESULT MpegSplitter::setPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) {
  const DWORD StartHow = Current ? CurrentFlags & AM_SEEKING_PositioningBitsMask : AM_SEEKING_NoPositioning;
  const DWORD StopHow = Stop ? StopFlags & AM_SEEKING_PositioningBitsMask : AM_SEEKING_NoPositioning;
  bool Restart = false;
  {
    CAutoLock Seek(&m_SeekLock);
    REFERENCE_TIME NewStart = StartAt, NewStop = StopAt;
    if (StartHow == AM_SEEKING_AbsolutePositioning)
      NewStart = *Current;
    else if (StartHow == AM_SEEKING_RelativePositioning)
      NewStart += *Current;
    if (StopHow == AM_SEEKING_AbsolutePositioning)
      NewStop = *Stop;
    else if (StopHow == AM_SEEKING_RelativePositioning && NewStop != MAX_TIME)
      NewStop += *Stop;
    if (NewStart < 0 || (NewStop != MAX_TIME && NewStop < NewStart))
      return E_INVALIDARG;
    StartAt = NewStart;
    StopAt = NewStop;
    if (Current && (CurrentFlags & AM_SEEKING_ReturnTime))
      *Current = StartAt;
    if (Stop && (StopFlags & AM_SEEKING_ReturnTime))
      *Stop = StopAt;
    Restart = StartHow != AM_SEEKING_NoPositioning;
  }
  if (!Restart)
    return S_OK;
  CAutoLock Guard(&m_Lock);
  if (m_State == State_Stopped || !Source || Outputs.empty())
    return S_OK;
  // Flush downstream, stop the walk, and start again from the new place.
  Stopping = true;
  for (auto &Pin : Outputs)
    Pin->beginFlush();
  stopPulling();
  for (auto &Pin : Outputs)
    Pin->endFlush();
  startPulling();
  return S_OK;
}

HRESULT MpegSplitter::setRate(double Rate) {
  if (!(Rate > 0 && Rate <= 2))
    return E_INVALIDARG;
  CAutoLock Seek(&m_SeekLock);
  PlayRate = Rate;
  return S_OK;
}

double MpegSplitter::rate() {
  CAutoLock Seek(&m_SeekLock);
  return PlayRate;
}

} // namespace tavisk::dshow::mpegsplit
