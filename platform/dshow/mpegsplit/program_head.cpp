// The head of a program stream: the first pack's layer and mux rate, and
// the first video and audio streams with their first headers and stamps.
#include "platform/dshow/mpegsplit/byte_source.h"
#include "platform/dshow/mpegsplit/pack_walker.h"
#include "platform/dshow/mpegsplit/splitter.h"
#include "platform/dshow/mpegsplit/video_time_zero.h"

namespace tavisk::dshow::mpegsplit {

namespace {

// Elementary bytes kept while looking for a stream's first header: a
// sequence header with both matrices and its extensions is far smaller.
constexpr size_t kVideoHeadBytes = 256 * 1024;
constexpr size_t kAudioHeadBytes = 16 * 1024;

struct HeadScan {
  explicit HeadScan(ProgramHead &Head) : Head(Head) {}
  ProgramHead &Head;
  bool SawPack = false;
  bool VideoFound = false, AudioFound = false;
  bool VideoSeen = false, AudioSeen = false;
  std::vector<uint8_t> VideoEs, AudioEs;
  VideoTimeZero VideoZero;

  // Both streams found with their stamps, or the one found and the other
  // never seen: a program usually starts both within its first packs.
  bool done() const {
    return SawPack && VideoFound && Head.VideoStamped && AudioFound && Head.AudioStamped;
  }

  void take(const Unit &U) {
    if (U.Kind == UnitKind::Pack && !SawPack) {
      SawPack = true;
      Head.Mpeg2 = U.Pack.Mpeg2;
      Head.MuxRate = U.Pack.MuxRate;
      return;
    }
    if (U.Kind != UnitKind::Packet)
      return;
    const PesPacket &P = U.Packet;
    if (isVideoStream(P.StreamId) && (!VideoSeen || P.StreamId == Head.VideoId))
      takeVideo(P);
    else if (isAudioStream(P.StreamId) && (!AudioSeen || P.StreamId == Head.AudioId))
      takeAudio(P);
  }

  void takeVideo(const PesPacket &P) {
    if (!VideoSeen) {
      VideoSeen = true;
      Head.VideoId = P.StreamId;
    }
    // Playing starts at the first sequence header's picture: its stamp is
    // the stream's time zero (set once the frame period is known).
    VideoZero.take(P.Payload, P.PayloadSize, P.HasPts, P.Pts);
    Head.VideoStamped = VideoZero.known();
    if (VideoFound || VideoEs.size() + P.PayloadSize > kVideoHeadBytes)
      return;
    VideoEs.insert(VideoEs.end(), P.Payload, P.Payload + P.PayloadSize);
    VideoFound = findVideoFormat(VideoEs.data(), VideoEs.size(), Head.Video);
  }

  void takeAudio(const PesPacket &P) {
    if (!AudioSeen) {
      AudioSeen = true;
      Head.AudioId = P.StreamId;
    }
    if (P.HasPts && !Head.AudioStamped && findAudioFrame(P.Payload, P.PayloadSize) < P.PayloadSize) {
      Head.AudioStamped = true;
      Head.AudioBase = P.Pts;
    }
    if (AudioFound || AudioEs.size() + P.PayloadSize > kAudioHeadBytes)
      return;
    AudioEs.insert(AudioEs.end(), P.Payload, P.Payload + P.PayloadSize);
    const size_t At = findAudioFrame(AudioEs.data(), AudioEs.size());
    AudioFound = At < AudioEs.size() && parseAudioHeader(AudioEs.data() + At, Head.Audio);
  }
};

} // namespace

bool readProgramHead(ByteSource &Source, LONGLONG Limit, ProgramHead &Head) {
  Head = ProgramHead{};
  HeadScan Scan(Head);
  const std::atomic<bool> Never{false};
  std::vector<uint8_t> Buffer;
  size_t Done = 0;
  LONGLONG Position = 0;
  bool AtEnd = false;
  while (!AtEnd && !Scan.done() && Position < Limit) {
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
    Done = 0;
    LONG Got = 0;
    AtEnd = Source.read(Position, Buffer, &Got, Never) != S_OK || Got == 0;
    Position += Got;
    for (;;) {
      Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
      if (U.Kind == UnitKind::NeedMore)
        break;
      Done += U.Consumed;
      Scan.take(U);
      if (Scan.done())
        break;
    }
  }
  if (Head.VideoStamped)
    Head.VideoBase = Scan.VideoZero.stamp(Head.Video.FramePeriod);
  Head.HaveVideo = Scan.VideoFound;
  Head.HaveAudio = Scan.AudioFound;
  return Head.HaveVideo || Head.HaveAudio;
}

} // namespace tavisk::dshow::mpegsplit
