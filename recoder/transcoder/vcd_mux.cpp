/*
 * Turns batches of video bytes and audio pulled from a source into numbered packs, built in one
 * buffer and handed out a run at a time. The pack number sets the clock in the pack header and,
 * with the interleave counters, decides whether audio or video comes next. The order is open,
 * writeHeaders, setBatch with packVideo until the batch is used up, flushVideo, then flushAudio
 * until it reports the end. The next packing call after a run overwrites it, so the output and
 * scene list must be read before that.
 */
#include "recoder/transcoder/vcd_mux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr size_t kTrailerBytes = 20;
// 12 bytes of pack header, 6 of packet start and length, 2 of buffer size and 5 of time stamp; 25
// + 2279 data bytes end at 2304.
constexpr size_t kAudioDataStart = 25;                          // after pack, packet and PTS headers
constexpr size_t kAudioDataEnd = VcdMultiplexer::kPackBytes - kTrailerBytes;  // 2304
constexpr size_t kEndCodeAt = 2300;

// Picture durations in 90 kHz ticks by frame_rate_code 1-8.
const uint32_t kPictureTicks[9] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};
const uint32_t kLayer2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};

void put16(uint8_t *P, size_t V) {
  P[0] = static_cast<uint8_t>(V >> 8);
  P[1] = static_cast<uint8_t>(V);
}

// The 5-byte MPEG time stamp: prefix nibble, TS[32..30], 1; TS[29..15], 1; TS[14..0], 1.
void putStamp(uint8_t *P, uint8_t Prefix, uint64_t Ts) {
  // Bits above 32 are dropped, so the stamp wraps. Ts 3600 with prefix 2 gives 21 00 01 1C 21.
  P[0] = static_cast<uint8_t>((Prefix << 4) | ((Ts >> 29) & 0x0E) | 1);
  P[1] = static_cast<uint8_t>(Ts >> 22);
  P[2] = static_cast<uint8_t>(((Ts >> 14) & 0xFE) | 1);
  P[3] = static_cast<uint8_t>(Ts >> 7);
  P[4] = static_cast<uint8_t>(((Ts << 1) & 0xFE) | 1);
}

// A padding packet of N >= 7 bytes.
void putPadding(uint8_t *P, size_t N) {
  P[0] = 0;
  P[1] = 0;
  P[2] = 1;
  P[3] = 0xBE;
  put16(P + 4, N - 6);
  P[6] = 0x0F;
  // With N below 7 this unsigned count would wrap, so callers check the room first.
  std::memset(P + 7, 0xFF, N - 7);
}

void putCode(uint8_t *P, uint8_t Code) {
  P[0] = 0;
  P[1] = 0;
  P[2] = 1;
  P[3] = Code;
}

}  // namespace

// Result is emptied first and stays null on failure. Audio is borrowed, not owned, so it must
// outlive the multiplexer; null is accepted and gives audio packs without data.
int32_t VcdMultiplexer::open(const Setup &S, AudioPacketSource *Audio, std::unique_ptr<VcdMultiplexer> &Result) {
  Result.reset();
  const double Rv = S.dVideoRate, Ra = S.dAudioRate;
  if (Rv <= 0 && Ra <= 0)
    return VCDMUX_NO_STREAMS;
  if (Rv <= 0)
    return VCDMUX_NO_VIDEO_RATE;
  if (Ra <= 0)
    return VCDMUX_NO_AUDIO_RATE;
  if (S.nFrameRateCode < 1 || S.nFrameRateCode > 8 || S.nFrequencyIndex < 0 || S.nFrequencyIndex > 2)
    return VCDMUX_BAD_LAYOUT;
  Derived D{};
  // Payload packs needed per second for both streams, each pack charged 2352 bytes: 224000 / 2279
  // + 1151929.1 / 2296 is about 600, and 600 x 2352 = 1411200 bit/s.
  const long double Rate = (static_cast<long double>(Ra) / 2279 + static_cast<long double>(Rv) / 2296) * 2352;
  D.nMuxRate = static_cast<uint32_t>(Rate);
  if (D.nMuxRate == 0)
    return VCDMUX_ZERO_RATE;
  // Rounded up to units of 400 bit/s, so the header never states less than the real rate.
  D.nMuxRateField = (D.nMuxRate + 399) / 400;
  D.nPackDuration = static_cast<uint32_t>(uint64_t{kPackBytes} * 720000 / D.nMuxRate);
  if (D.nPackDuration / 90000.0 > 0.7)
    return VCDMUX_PACK_TOO_LONG;
  D.nPictureDuration = kPictureTicks[S.nFrameRateCode];
  const uint32_t Hz[3] = {44100, 48000, 32000};
  D.nAudioFrameBytes = static_cast<uint32_t>(S.nAudioLayer == 3 ? Ra * 12 / Hz[S.nFrequencyIndex]
                                                                : Ra * 144 / Hz[S.nFrequencyIndex]);
  if (Rv > 1856000)
    D.nVideoBufferBits = static_cast<uint32_t>(Rv * 327680 / 1856000);
  else if (Rv > 450014)
    D.nVideoBufferBits = 327680;
  else if (Rv > 327680)
    D.nVideoBufferBits = static_cast<uint32_t>(Rv * 0.7281555555555556);
  else
    D.nVideoBufferBits = static_cast<uint32_t>(Rv);
  // For the default rates Q is 17738, so T0 = 17738 + 3 x 1185 + 3600 = 24893. T0 includes a whole
  // picture duration, which keeps the first DTS, T0 less one picture, from going below zero.
  const uint64_t Q = static_cast<uint64_t>(90000 / (Rv + Ra) * (0.8 * D.nVideoBufferBits + 9048));
  D.nTimeOffset = Q + 3 * uint64_t{D.nPackDuration} + D.nPictureDuration;
  D.nFirstAudioPack = static_cast<uint32_t>(D.nTimeOffset / D.nPackDuration + 3);
  D.nLastEarlyAudioPack = 4095 / kPackBytes + 1;
  // Num / nDivisor is the number of video packs due per audio pack, kept as quotient and remainder
  // so that the interleave runs on integers without drift: 2625246418 / 514304000 gives 5,
  // remainder 53726418.
  const uint64_t Num = static_cast<uint64_t>(2279 * Rv);
  D.nDivisor = static_cast<uint64_t>(2296 * Ra);
  D.nQuota = Num / D.nDivisor;
  D.nRemainder = Num - D.nQuota * D.nDivisor;
  D.nVideoStdCode = Rv <= 1856000 ? 46 : (static_cast<uint32_t>(Rv / 1856000 * 46) + 1) & 0x1FFF;
  // Leaves room for an audio pack and the longest stretch of video packs after it: 1151929.1 /
  // 224000 + 3 gives 8, while a run needs at most 1 + 6.
  D.nBufferPacks = static_cast<uint32_t>(Rv / Ra + 3);
  try {
    Result.reset(new VcdMultiplexer(S, Audio, D));
  } catch (const std::bad_alloc &) {
    return VCDMUX_NO_MEMORY;
  }
  return VCDMUX_OK;
}

// Out gets its full size here and is never resized, because VideoPack and AudioPack point into it
// between calls.
VcdMultiplexer::VcdMultiplexer(const Setup &S, AudioPacketSource *Audio, const Derived &D)
    : S(S), Audio(Audio), D(D), Out(D.nBufferPacks * kPackBytes) {
  Scenes.reserve(D.nBufferPacks);
}

// Early audio packs and those before the first interleaved one leave the counters alone. From then
// on a call either uses up one video pack of the quota or starts a new audio period, so asking
// twice for a pack would shift the pattern.
bool VcdMultiplexer::nextPackIsAudio(uint32_t N) {
  if (N >= 2 && N <= D.nLastEarlyAudioPack)
    return true;
  if (N < D.nFirstAudioPack)
    return false;
  if (N == D.nFirstAudioPack) {
    LastAudioPack = N;
    AudioPacks = 1;
    Quota = static_cast<uint32_t>(D.nQuota);
    return true;
  }
  if (VideoSinceAudio < Quota) {
    ++VideoSinceAudio;
    return false;
  }
  LastAudioPack = N;
  ++AudioPacks;
  VideoSinceAudio = 0;
  // Spread the remainder r / d of a video pack per audio pack: one extra
  // video pack whenever the share accumulated passes a whole pack.
  if (D.nRemainder * AudioPacks / D.nDivisor > Granted) {
    // The default share is about 0.104 per audio pack, so the tenth audio pack takes it past 1 and
    // is followed by 6 video packs instead of 5.
    ++Granted;
    Quota = static_cast<uint32_t>(D.nQuota + 1);
  } else {
    Quota = static_cast<uint32_t>(D.nQuota);
  }
  // After nDivisor audio packs the shares add up to whole packs, so the pattern can restart and
  // the product above stays bounded.
  if (AudioPacks == D.nDivisor)
    AudioPacks = Granted = 0;
  return true;
}

void VcdMultiplexer::writePackHeader(uint8_t *Pack, uint32_t Index) {
  putCode(Pack, 0xBA);
  // The clock comes from the pack number, not from a running sum, so rounding never builds up.
  // 1693440000 is 2352 x 8 x 90000; at 1411200 bit/s each pack adds 1200 ticks.
  const uint64_t Scr = uint64_t{Index} * 1693440000 / D.nMuxRate;
  putStamp(Pack + 4, 2, Scr);
  const uint32_t Field = (1u << 23) | (D.nMuxRateField << 1) | 1;
  Pack[9] = static_cast<uint8_t>(Field >> 16);
  Pack[10] = static_cast<uint8_t>(Field >> 8);
  Pack[11] = static_cast<uint8_t>(Field);
}

uint8_t *VcdMultiplexer::beginPack() {
  if (HandedOut) {
    OutLen = 0;
    HandedOut = false;
    Scenes.clear();
  }
  uint8_t *Pack = Out.data() + OutLen;
  OutLen += kPackBytes;
  writePackHeader(Pack, NextPack++);
  return Pack;
}

// Must come before any other packing call, since these packs have to take numbers 0 and 1.
size_t VcdMultiplexer::writeHeaders() {
  for (int Which = 0; Which < 2; ++Which) {
    uint8_t *P = beginPack();
    const bool VideoHeader = Which == 0;
    putCode(P + 12, 0xBB);
    put16(P + 16, 9);
    P[18] = P[9];
    P[19] = P[10];
    P[20] = P[11];
    P[21] = VideoHeader ? 0x01 : 0x05;  // audio_bound, fixed 0, CSPS 1
    P[22] = VideoHeader ? 0xE1 : 0xE0;  // audio and video lock, marker, video_bound
    P[23] = 0xFF;
    P[24] = VideoHeader ? 0xE0 : 0xC0;
    const uint32_t Std = VideoHeader ? (0xC000u | 0x2000u | D.nVideoStdCode) : (0xC000u | 32u);
    put16(P + 25, Std);
    if (VideoHeader) {
      putPadding(P + 27, kPackBytes - 27);
    } else {
      putPadding(P + 27, kAudioDataEnd - 27);
      std::memset(P + kAudioDataEnd, 0, kTrailerBytes);
    }
  }
  return handOut();
}

// A short take leaves the pack open in AudioPack, so topUpAudio can add to it until the run is
// handed out.
void VcdMultiplexer::writeAudioPack() {
  closeAudio();
  uint8_t *P = beginPack();
  // Read before take(), which can raise the count.
  const uint64_t Frames = Audio ? Audio->framesEncoded() : 0;
  const uint32_t Hz[3] = {44100, 48000, 32000};
  const uint64_t Samples = S.nAudioLayer == 3 ? 384 : 1152;
  const uint64_t Pts = D.nTimeOffset + Frames * Samples * 90000 / Hz[S.nFrequencyIndex];
  putCode(P + 12, 0xC0);
  put16(P + 18, 0x4000 | 32);  // 01, scale 0, audio buffer 32 x 128 bytes
  putStamp(P + 20, 2, Pts);
  const size_t Got = Audio ? Audio->take(P + kAudioDataStart, kAudioPayload) : 0;
  std::memset(P + kAudioDataStart + Got, 0, kPackBytes - kAudioDataStart - Got);
  put16(P + 16, Got + 7);
  if (Got < kAudioPayload) {
    AudioPack = P;
    AudioRoom = kAudioPayload - Got;
  }
}

void VcdMultiplexer::topUpAudio() {
  if (!AudioPack || !Audio)
    return;
  const size_t Held = kAudioPayload - AudioRoom;
  const size_t Got = Audio->take(AudioPack + kAudioDataStart + Held, AudioRoom);
  AudioRoom -= Got;
  put16(AudioPack + 16, Held + Got + 7);
  if (AudioRoom == 0)
    AudioPack = nullptr;
}

// Closes a partial audio pack: the room after its data becomes a padding
// packet when one fits; otherwise it stays zero, outside the packet, and the
// packet's length field still counts exactly the bytes it holds.
void VcdMultiplexer::closeAudio() {
  if (!AudioPack)
    return;
  const size_t Held = kAudioPayload - AudioRoom;
  put16(AudioPack + 16, Held + 7);
  // With 2000 bytes held, the 279 left become a padding packet.
  if (AudioRoom > 7)
    putPadding(AudioPack + kAudioDataStart + Held, AudioRoom);
  AudioPack = nullptr;
  AudioRoom = 0;
}

// The partial audio pack has to be closed here, because the caller may read the run as soon as
// this returns.
size_t VcdMultiplexer::handOut() {
  closeAudio();
  HandedOut = true;
  return OutLen;
}

// Foresees an audio pack without touching the counters, so a run ends just before it. After audio
// pack 24 with a quota of 5, packs 25 to 29 are video and 30 is the boundary. It must agree with
// nextPackIsAudio.
bool VcdMultiplexer::runBoundaryNext() const {
  return NextPack == D.nFirstAudioPack || (NextPack > D.nFirstAudioPack && NextPack == LastAudioPack + Quota + 1);
}

// Replaces the previous batch, so call it once batchDone() is true or the remaining bytes are
// lost. A video pack still open is kept and filled on from the new bytes.
void VcdMultiplexer::setBatch(const MuxPicture *P, size_t Count, const uint8_t *Bytes, size_t Size) {
  Pictures.assign(P, P + Count);
  PictureStart.clear();
  uint64_t At = 0;
  for (const MuxPicture &M : Pictures) {
    PictureStart.push_back(At + M.nStartCodeOffset);
    At += M.nBytes;
  }
  BatchBytes.assign(Bytes, Bytes + Size);
  BatchPos = 0;
  BatchFirst = true;
}

size_t VcdMultiplexer::packVideo() {
  if (HandedOut) {
    OutLen = 0;
    HandedOut = false;
    Scenes.clear();
  }
  // A partial audio pack from an earlier call that returned 0 is still in the open run and may be
  // filled now.
  topUpAudio();
  while (BatchPos < BatchBytes.size()) {
    if (!VideoPack) {
      if (nextPackIsAudio(NextPack)) {
        writeAudioPack();
        if (OutLen == Out.size() || runBoundaryNext())
          return handOut();
        continue;
      }
      uint8_t *P = beginPack();
      putCode(P + 12, 0xE0);
      // Assumes a full pack, 2324 - 18; flushVideo corrects it if the video ends early.
      put16(P + 16, 2306);
      if (FirstVideoPack) {
        put16(P + 18, 0x6000 | D.nVideoStdCode);  // 01, scale 1, video buffer x 1024 bytes
        const uint64_t First = Pictures.empty() ? 0 : Pictures[0].nPresentation;
        Dts = D.nTimeOffset - D.nPictureDuration;
        putStamp(P + 20, 3, D.nTimeOffset + First * D.nPictureDuration);
        putStamp(P + 25, 1, Dts);
        VideoRoom = kVideoPayload - 2;
        VideoStamped = true;
      } else {
        // Nine stuffing bytes and 0x0F mean no stamps. They fill the same ten bytes as a PTS and
        // DTS, so a stamp can be written later without moving the data.
        std::memset(P + 18, 0xFF, 9);
        P[27] = 0x0F;
        VideoRoom = kVideoPayload;
        VideoStamped = false;
      }
      VideoScene = false;
      VideoPack = P;
    }
    const size_t Take = std::min(VideoRoom, BatchBytes.size() - BatchPos);
    // VideoRoom counts back from the pack's end, as video packs have no trailer.
    uint8_t *Dst = VideoPack + kPackBytes - VideoRoom;
    std::memcpy(Dst, BatchBytes.data() + BatchPos, Take);
    for (size_t I = 0; I < Pictures.size(); ++I) {
      // Only pictures whose start code lies in the bytes just copied count, so this must run
      // before BatchPos advances.
      if (PictureStart[I] < BatchPos || PictureStart[I] >= BatchPos + Take)
        continue;
      const MuxPicture &M = Pictures[I];
      const bool InFirstPack = FirstVideoPack;
      if (!InFirstPack) {
        const uint64_t Pts = D.nTimeOffset + uint64_t{M.nPresentation} * D.nPictureDuration;
        // Advances even when the pack already has a stamp, so that the next stamped picture still
        // gets the right decoding time.
        Dts += D.nPictureDuration;
        if (!VideoStamped) {
          if (M.nType == 1 || M.nType == 2) {
            putStamp(VideoPack + 18, 3, Pts);
            putStamp(VideoPack + 23, 1, Dts);
          } else {
            // A B picture carries only a PTS, placed after five stuffing bytes.
            putStamp(VideoPack + 23, 2, Pts);
          }
          VideoStamped = true;
        }
      }
      if (!VideoScene && (M.nSceneMark == 1 || M.nSceneMark == 2)) {
        Scenes.push_back(NextPack);  // this pack's index + 1
        VideoScene = true;
      }
    }
    BatchPos += Take;
    VideoRoom -= Take;
    if (VideoRoom == 0) {
      VideoPack = nullptr;
      FirstVideoPack = false;
      if (OutLen == Out.size() || runBoundaryNext())
        return handOut();
    }
  }
  return 0;
}

size_t VcdMultiplexer::flushVideo() {
  // The last pack may have filled exactly, leaving a finished run that was not yet handed out.
  if (!VideoPack)
    return OutLen && !HandedOut ? handOut() : 0;
  uint8_t *P = VideoPack;
  if (VideoRoom < 9) {
    // Too little room for a padding packet: the sequence end code that ended
    // the video moves to the end of the pack, the gap before it zeroed.
    const size_t End = kPackBytes - VideoRoom;
    // With 5 bytes of room, 2315 to 2323 are cleared and the code goes to 2320. The length stays
    // 2306, as the packet still reaches the pack's end.
    std::memset(P + End - 4, 0, VideoRoom + 4);
    putCode(P + kPackBytes - 4, 0xB7);
  } else {
    put16(P + 16, kPackBytes - VideoRoom - 18);
    putPadding(P + kPackBytes - VideoRoom, VideoRoom);
  }
  VideoPack = nullptr;
  VideoRoom = 0;
  return handOut();
}

// Each call hands out one pack. Video slots become padding packs, which keeps pack numbers, clock
// and interleave going until a short take shows that the audio has run out.
size_t VcdMultiplexer::flushAudio(bool &Finished) {
  Finished = false;
  if (HandedOut) {
    OutLen = 0;
    HandedOut = false;
    Scenes.clear();
  }
  closeAudio();
  const uint32_t Index = NextPack;
  if (!nextPackIsAudio(Index)) {
    uint8_t *P = beginPack();
    putPadding(P + 12, kPackBytes - 12);
    return handOut();
  }
  writeAudioPack();
  uint8_t *P = Out.data() + OutLen - kPackBytes;
  const size_t Got = AudioPack ? kAudioPayload - AudioRoom : kAudioPayload;
  // Dropped without closeAudio, or handOut would write padding over the ending built below.
  AudioPack = nullptr;
  AudioRoom = 0;
  if (Got == kAudioPayload)
    return handOut();

  size_t DataEnd = kAudioDataStart + Got;  // where the packet ends
  const size_t F = D.nAudioFrameBytes;
  if (Got == 0) {
    putPadding(P + 12, kEndCodeAt - 12);
  } else {
    if (Got >= F) {
      // The last frame may be cut short: end the packet at its header.
      const uint8_t *Data = P + kAudioDataStart;
      const uint8_t Layer = static_cast<uint8_t>(4 - S.nAudioLayer);  // layer bits
      uint32_t RateIndex = 0;
      for (uint32_t I = 1; I < 15; ++I)
        if (kLayer2Kbps[I] * 1000.0 == S.dAudioRate)
          RateIndex = I;
      // The comparison masks out the low two bits, as the frame padding bit can differ from frame
      // to frame. 224 kbit/s at 44100 Hz gives index 11 and the byte 0xB0.
      const uint8_t Third = static_cast<uint8_t>((RateIndex << 4) | (static_cast<uint32_t>(S.nFrequencyIndex) << 2));
      size_t Found = Got;
      for (size_t I = F * (Got / F - 1); I + 2 < Got; ++I)
        if (Data[I] == 0xFF && Data[I + 1] >= 0xF0 && ((Data[I + 1] >> 1) & 3) == Layer && (Data[I + 2] & 0xFC) == Third)
          Found = I;
      DataEnd = kAudioDataStart + Found;
    }
    if (kEndCodeAt - DataEnd < 7)  // no room for padding: end on a whole frame before
      DataEnd = kAudioDataStart + F * ((DataEnd - kAudioDataStart) / F > 0 ? (DataEnd - kAudioDataStart) / F - 1 : 0);
    put16(P + 16, DataEnd - 18);
    if (DataEnd < kEndCodeAt)
      putPadding(P + DataEnd, kEndCodeAt - DataEnd);
  }
  putCode(P + kEndCodeAt, 0xB9);
  std::memset(P + kAudioDataEnd, 0, kTrailerBytes);
  Finished = true;
  return handOut();
}
