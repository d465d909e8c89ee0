// The splitter filter: its input pin, its state, its positions and the pull
// thread that walks the stream.
#include "platform/dshow/mpegsplit/splitter.h"

#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/byte_source.h"

#include <algorithm>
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

REFERENCE_TIME ticksToTime(int64_t Ticks) { return Ticks * 1000 / 9; }

// Bytes at BytesPerSecond for Time, without overflow for long streams.
LONGLONG bytesFor(REFERENCE_TIME Time, LONGLONG BytesPerSecond) {
  return Time / UNITS * BytesPerSecond + Time % UNITS * BytesPerSecond / UNITS;
}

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
  IncrementPinVersion();
  return S_OK;
}

void MpegSplitter::disconnectReader() {
  stopPulling();
  dropOutputs();
  Source.reset();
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
  if (Source && !Outputs.empty())
    startPulling();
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

void MpegSplitter::pull(LONGLONG From, REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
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
    Streams.push_back(S);
  }
  LONGLONG Duration = 0;
  const REFERENCE_TIME SegmentStop = Stop != MAX_TIME ? Stop : SUCCEEDED(duration(&Duration)) ? Duration : MAX_TIME;
  for (StreamState &S : Streams) {
    QueuedUnit Segment;
    Segment.What = QueuedUnit::Segment;
    Segment.Start = Start;
    Segment.Stop = SegmentStop;
    Segment.Rate = Rate;
    S.Pin->push(std::move(Segment));
  }

  std::vector<uint8_t> Buffer;
  size_t Done = 0;
  LONGLONG Position = From;
  bool AtEnd = false, Finished = false;
  while (!Stopping && !AtEnd && !Finished) {
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
    Done = 0;
    LONG Got = 0;
    // A short read or a failed one ends the stream: what a growing stream
    // has not written yet is not waited for here.
    AtEnd = Source->read(Position, Buffer, &Got, Stopping) != S_OK || Got == 0;
    Position += Got;
    while (!Stopping) {
      Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
      if (U.Kind == UnitKind::NeedMore)
        break;
      Done += U.Consumed;
      if (U.Kind != UnitKind::Packet)
        continue;
      auto S = std::find_if(Streams.begin(), Streams.end(),
                            [&](const StreamState &E) { return E.Id == U.Packet.StreamId; });
      if (S != Streams.end() && !route(*S, U.Packet, Start, Stop)) {
        Finished = true;
        break;
      }
    }
  }
  if (Stopping)
    return;
  for (StreamState &S : Streams) {
    QueuedUnit End;
    End.What = QueuedUnit::EndOfStream;
    S.Pin->push(std::move(End));
  }
}

bool MpegSplitter::route(StreamState &Stream, const PesPacket &Packet, REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  const uint8_t *Data = Packet.Payload;
  size_t Size = Packet.PayloadSize;
  bool Timed = Packet.HasPts;
  if (Stream.WaitSync) {
    // After a start or a seek, video begins at a sequence header and audio
    // at a frame header.
    const size_t At = Stream.Video ? findStartCode(Data, Size, kSequenceHeaderCode) : findAudioFrame(Data, Size);
    if (At >= Size)
      return true;
    // The packet's stamp belongs to the first picture that starts in it;
    // when that picture is left out, the stamp goes with it.
    if (Stream.Video && findStartCode(Data, At, kPictureStartCode) < At)
      Timed = false;
    Data += At;
    Size -= At;
    Stream.WaitSync = false;
  }
  if (Size == 0)
    return true;
  QueuedUnit Unit;
  if (Timed) {
    const REFERENCE_TIME Time = ticksToTime(stampDistance(Packet.Pts, Stream.Base));
    if (Stream.Video && Stop != MAX_TIME && Time > Stop)
      return false;
    Unit.Timed = true;
    Unit.Start = Time - Start;
    Unit.Stop = Unit.Start + 1;
    Unit.SyncPoint = true;
  }
  Unit.Discontinuity = Stream.Discontinuity;
  Stream.Discontinuity = false;
  Unit.Bytes.assign(Data, Data + Size);
  Stream.Pin->push(std::move(Unit));
  return true;
}

LONGLONG MpegSplitter::locate(REFERENCE_TIME Target) {
  if (Target <= 0 || Head.MuxRate == 0 || !Source)
    return 0;
  const LONGLONG BytesPerSecond = LONGLONG(Head.MuxRate) * 50;
  const LONGLONG Guess = bytesFor(Target, BytesPerSecond);
  const uint8_t Id = Head.HaveVideo ? Head.VideoId : Head.AudioId;
  const uint64_t Base = Head.HaveVideo ? Head.VideoBase : Head.AudioBase;
  LONGLONG Back = 0;
  for (int Try = 0; Try < kLocateTries && !Stopping; ++Try) {
    const LONGLONG From = std::max<LONGLONG>(0, Guess - Back);
    // Walk forward to the first entry point past Target, keeping the last
    // one before it. Neither the guess nor any byte position is trusted:
    // entries are found by their start codes and judged by their stamps.
    const LONGLONG Window = Back + 2 * BytesPerSecond + ByteSource::kChunkBytes;
    std::vector<uint8_t> Buffer;
    size_t Done = 0;
    LONGLONG Position = From, BufferAt = From, Best = -1;
    bool AtEnd = false, Past = false;
    while (!AtEnd && !Past && Position - From < Window && !Stopping) {
      Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
      BufferAt += LONGLONG(Done);
      Done = 0;
      LONG Got = 0;
      AtEnd = Source->read(Position, Buffer, &Got, Stopping) != S_OK || Got == 0;
      Position += Got;
      for (;;) {
        const LONGLONG UnitAt = BufferAt + LONGLONG(Done);
        Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
        if (U.Kind == UnitKind::NeedMore)
          break;
        Done += U.Consumed;
        const PesPacket &P = U.Packet;
        if (U.Kind != UnitKind::Packet || P.StreamId != Id || !P.HasPts)
          continue;
        if (Head.HaveVideo && findStartCode(P.Payload, P.PayloadSize, kSequenceHeaderCode) >= P.PayloadSize)
          continue;
        if (ticksToTime(stampDistance(P.Pts, Base)) > Target) {
          Past = true;
          break;
        }
        Best = UnitAt;
      }
    }
    if (Best >= 0)
      return Best;
    if (From == 0)
      return 0;
    Back = Back ? Back * 2 : BytesPerSecond / 2;
  }
  return 0;
}

bool MpegSplitter::isSeekingPin(const SplitterOutputPin *Pin) const {
  return !Outputs.empty() && Outputs.front().get() == Pin;
}

HRESULT MpegSplitter::duration(LONGLONG *Duration) {
  if (!Duration)
    return E_POINTER;
  if (Head.MuxRate == 0)
    return E_FAIL;
  // Length x 8 / (mux rate x 400 bit/s): the tail is never read for it.
  const LONGLONG BytesPerSecond = LONGLONG(Head.MuxRate) * 50;
  *Duration = TotalBytes / BytesPerSecond * UNITS + TotalBytes % BytesPerSecond * UNITS / BytesPerSecond;
  return S_OK;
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
