// The MPEG program-stream splitter: one filter class that serves both the
// MPEG-1 system layer and the MPEG-2 program layer. It pulls bytes from an
// asynchronous reader, finds the first video and audio streams in a bounded
// head when it connects, and makes an output pin for each. While active a
// pull thread walks the packs and hands each PES payload to its pin's queue;
// each output pin delivers from its own thread, so a renderer that holds a
// sample while paused never starves the other stream.
#pragma once

#include "platform/dshow/base/pin.h"
#include "platform/dshow/mpegsplit/output_pin.h"
#include "platform/dshow/mpegsplit/pack_walker.h"
#include "platform/dshow/mpegsplit/stream_format.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavisk::dshow::mpegsplit {

class MpegSplitter;

// The input pin: takes a byte stream and holds the reader it offers.
class SplitterInputPin final : public CBasePin {
public:
  SplitterInputPin(MpegSplitter *Filter, CCritSec *Lock, HRESULT *Result);
  ~SplitterInputPin() override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT CompleteConnect(IPin *Receive) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  IAsyncReader *reader() const { return Reader; }

private:
  MpegSplitter *Splitter;
  IAsyncReader *Reader = nullptr;
};

// What the head told of the program.
struct ProgramHead {
  bool Mpeg2 = false;
  uint32_t MuxRate = 0; // of the first pack, 50-byte units a second
  bool HaveVideo = false, HaveAudio = false;
  uint8_t VideoId = 0, AudioId = 0;
  VideoFormat Video;
  AudioFormat Audio;
  bool VideoStamped = false, AudioStamped = false;
  uint64_t VideoBase = 0, AudioBase = 0; // first stamps
};

class ByteSource;

// Reads the head of a program stream: at most Limit bytes. False when it
// holds neither a video nor an audio stream.
bool readProgramHead(ByteSource &Source, LONGLONG Limit, ProgramHead &Head);

// A stream time no stamp gives.
inline constexpr REFERENCE_TIME MpegSplitterNoTime = INT64_MIN;

class MpegSplitter final : public CBaseFilter {
public:
  MpegSplitter(LPUNKNOWN Outer, HRESULT *Result, REFCLSID Clsid, LPCSTR Name);
  ~MpegSplitter() override;
  static CUnknown *CreateMpeg1(LPUNKNOWN Outer, HRESULT *Result);
  static CUnknown *CreateMpeg2(LPUNKNOWN Outer, HRESULT *Result);

  int GetPinCount() override;
  CBasePin *GetPin(int Index) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // From the input pin.
  HRESULT connectReader(IAsyncReader *Reader);
  void disconnectReader();

  // From the output pins' seeking. Only the first output pin moves the
  // stream; the others read the same positions.
  bool isSeekingPin(const SplitterOutputPin *Pin) const;
  HRESULT duration(LONGLONG *Duration);
  HRESULT setPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags);
  void positions(LONGLONG *Current, LONGLONG *Stop);
  HRESULT setRate(double Rate);
  double rate();

private:
  struct StreamState {
    SplitterOutputPin *Pin = nullptr;
    uint8_t Id = 0;
    bool Video = false;
    uint64_t Base = 0;
    REFERENCE_TIME EntryTime = MpegSplitterNoTime; // the time of the first picture the walk starts at
    bool WaitSync = true;
    bool Discontinuity = true;
  };
  // Where a walk starts: the unit that opens a group of pictures (or an
  // audio frame's packet), and the stream time of the group's first picture.
  struct Entry {
    LONGLONG WalkFrom = 0; // where the walk that found it began
    LONGLONG Offset = 0;   // the entry's unit, as that walk counted
    REFERENCE_TIME Time = MpegSplitterNoTime;
  };
  // Judges the entries a seek walks past, in order, against its target.
  class EntryJudge {
  public:
    EntryJudge(const MpegSplitter &Splitter, REFERENCE_TIME Target, LONGLONG WalkFrom)
        : Splitter(Splitter), Target(Target) {
      Best.WalkFrom = WalkFrom;
      Best.Offset = -1;
    }
    void take(const PesPacket &Packet, LONGLONG At);
    Entry Best;        // the last entry at or before the target
    bool Past = false; // an entry after the target was seen

  private:
    void judge(LONGLONG At, REFERENCE_TIME Time);
    const MpegSplitter &Splitter;
    REFERENCE_TIME Target;
    LONGLONG Open = -1;  // an entry not timed yet
    int OpenPlace = -1;  // its first picture's place in its group
  };
  void startPulling();
  void stopPulling();
  void pull(Entry From, REFERENCE_TIME Start, REFERENCE_TIME StopAt, double Rate);
  // Hands one payload to its stream; false once the stop position is passed.
  // With Block (which holds the packet's bytes) the unit queued keeps the
  // bytes there; without, it gets a copy of them.
  bool route(StreamState &Stream, const std::shared_ptr<std::vector<uint8_t>> *Block, const PesPacket &Packet,
             REFERENCE_TIME Start, REFERENCE_TIME StopAt);
  bool deliverPayload(StreamState &Stream, const std::shared_ptr<std::vector<uint8_t>> *Block, const uint8_t *Data,
                      size_t Size, REFERENCE_TIME Time, REFERENCE_TIME Start, REFERENCE_TIME StopAt);
  // Where to start to reach Target: the group of pictures at or before it.
  Entry locate(REFERENCE_TIME Target);
  void dropOutputs();

  // How long the stream plays and how many of its bytes make a second.
  struct Timing {
    LONGLONG Duration = 0;
    LONGLONG BytesPerSecond = 0; // 0: unknown
  };
  // Measured once per connection, at first need (after the connection, so a
  // source that answers connect-time reads with a stand-in stream shows its
  // real tail).
  Timing timing();
  Timing measureTiming();
  // The streams' first stamps read again from the stream's own head: a
  // source may answer the reads made while connecting with a stand-in
  // stream whose stamps only come near the real ones.
  void restampFromHead(LONGLONG Total);
  // The time from the first stamp to the end of the last frame found in the
  // last bytes of a Total-byte stream (for video the last picture in display
  // order, stamped or not); false when none is found.
  bool stampsSpan(LONGLONG Total, REFERENCE_TIME *Span);

  CCritSec m_Lock;    // the filter's state and pins
  CCritSec m_SeekLock; // positions; taken before m_Lock
  std::unique_ptr<SplitterInputPin> Input;
  std::vector<std::unique_ptr<SplitterOutputPin>> Outputs;
  std::unique_ptr<ByteSource> Source; // while the input is connected
  ProgramHead Head;
  LONGLONG TotalBytes = 0;

  REFERENCE_TIME StartAt = 0;
  REFERENCE_TIME StopAt = MAX_TIME;
  double PlayRate = 1.0;

  std::mutex TimingLock;
  bool TimingKnown = false; // Measured holds this connection's timing
  Timing Measured;

  std::thread Puller;
  std::atomic<bool> Stopping{false};
};

} // namespace tavisk::dshow::mpegsplit
