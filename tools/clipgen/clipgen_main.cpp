// tavisk-clipgen: makes the clip the network source filter carries. The
// suite's own encoder and multiplexer code seven 720 x 480 pictures (one
// group: I, two P, four B) and a little Layer II sound into an MPEG-2
// program stream of 2048-byte packs at 4,000,000 bit/s; the packs are then
// written as the module's piece files, 18 pieces of 12,288 bytes.
//
// The multiplexer keeps its packs at the rate's pace, sending padding packs
// while the encoder's buffer model has nothing due; a clip wants none of
// those, so they are left out and the kept packs' clocks are stamped again
// to follow one another at the mux rate from 0. The multiplexer ends its
// stream with an end code after the last pack; here it goes into the last
// pack's final padding instead, so the clip is whole packs.
//
//   tavisk-clipgen <folder>    writes <folder>/clip_piece_NN.inc and
//                              <folder>/builtin_clip.mpg (for checking)
//
// The clip is made once and kept in the source tree; run this again only to
// change it. The video bit rate is chosen so that the packs kept fill
// exactly 108.
#include "codec/psmux/psmux.h"
#include "codec/psmux/psmux_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t PackBytes = 2048;
constexpr size_t ClipPacks = 108;
constexpr size_t PieceBytes = 12288;
constexpr uint32_t Width = 720, Height = 480, Pictures = 7, SampleRate = 48000;

// A grey ramp with a bright box that moves from picture to picture (YUY2).
std::vector<uint8_t> picture(uint32_t K) {
  std::vector<uint8_t> P(size_t(Width) * Height * 2);
  for (uint32_t Y = 0; Y < Height; ++Y) {
    for (uint32_t X = 0; X < Width; ++X) {
      const bool Box = X - (100 + K * 24) < 96 && Y - (120 + K * 12) < 96;
      uint8_t *Q = &P[(size_t(Y) * Width + X) * 2];
      Q[0] = Box ? 220 : uint8_t(32 + (X / 4 + Y / 4) % 180);
      Q[1] = (X & 1) ? uint8_t(Box ? 190 : 128) : uint8_t(Box ? 70 : 128);
    }
  }
  return P;
}

// The whole stream for one video bit rate; empty if the encoder failed.
std::vector<uint8_t> encode(DWORD VideoBitRate) {
  PsmuxVideoParam Video{};
  Video.dwInputFormat = PSMUX_INPUT_YUY2;
  Video.dwFrameRateCode = 4;
  Video.dwFrameDropRatio = 3;
  Video.dwWidth = Width;
  Video.dwHeight = Height;
  Video.dwDisplayWidth = Width;
  Video.dwDisplayHeight = Height;
  Video.dwAspectRatio = 2;
  Video.dwVideoFormat = 2;
  Video.dwVideoType = PSMUX_VIDEO_MPEG2_INTERLACED;
  Video.dwBitRate = VideoBitRate;
  Video.alEncoderWords[1] = 2;
  Video.dwPictureUserData = 1;
  Video.lBottomFieldFirst = -1;
  Video.lGopLength = Pictures;
  Video.lThumbnailMode = 0;
  PsmuxAudioParam Audio = {SampleRate, 2, 16, 0, 128000, 1, 0};
  PsmuxVideoParam *VideoList[1] = {&Video};
  PsmuxAudioParam *AudioList[1] = {&Audio};
  PsmuxSetup Setup{};
  Setup.dwMuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  Setup.dwMuxRate = 4000000;
  Setup.dwVideoCount = 1;
  Setup.dwAudioCount = 1;
  for (int I = 1; I < 9; ++I)
    Setup.dwReserved[I] = 0xFFFFFFFF;
  Setup.ppVideoParam = VideoList;
  Setup.ppAudioParam = AudioList;

  std::vector<uint8_t> Stream;
  PsmuxEncoder *Handle = nullptr;
  if (dwCorvaneMpegEncInitPSQvx(&Handle) != 0)
    return {};
  auto take = [&Stream](const PsmuxMuxData &M) { Stream.insert(Stream.end(), M.pbData, M.pbData + M.dwLength); };
  bool Ok = dwCorvaneMpegEncSetupPSQvx(&Setup, Handle) == 0;
  PsmuxMuxData M{};
  Ok = Ok && dwCorvaneMpegEncGetSystemHeaderPSQvx(&M, Handle) == 0;
  if (Ok)
    take(M);
  // Sound for the pictures' time, in one block.
  const uint32_t Samples = uint32_t(uint64_t(Pictures) * SampleRate * 1001 / 30000);
  std::vector<int16_t> Pcm(size_t(Samples) * 2);
  for (uint32_t I = 0; I < Samples; ++I)
    for (int C = 0; C < 2; ++C)
      Pcm[size_t(I) * 2 + C] = int16_t(8000 * std::sin(2 * M_PI * (C ? 660 : 440) * I / double(SampleRate)));
  auto drain = [&](DWORD *Status) {
    PsmuxMuxData Out{};
    const DWORD R = dwCorvaneMpegEncGetMuxDataPSQvx(&Out, Handle);
    if (R && ((R >> 16) & 0xFF) == 1)
      return false;
    *Status = Out.dwStatus;
    take(Out);
    dwCorvaneMpegEncFlusMuxDataPSQvx(Handle);
    return true;
  };
  DWORD Status = 0;
  for (uint32_t K = 0; Ok && K < Pictures; ++K) {
    const std::vector<uint8_t> P = picture(K);
    PsmuxVideoData D{};
    D.dwFrameNumber = K;
    D.pPicture = P.data();
    D.dwLast = K + 1 == Pictures;
    Ok = dwCorvaneMpegEncPutVideoDataPSQvx(&D, Handle) == 0 && drain(&Status);
    if (Ok && K == 0) {
      PsmuxAudioData A{};
      A.pSamples = Pcm.data();
      A.dwSampleCount = Samples;
      A.dwSampleRate = SampleRate;
      A.dwChannels = 2;
      A.dwLast = 1;
      Ok = dwCorvaneMpegEncPutAudioDataPSQvx(&A, Handle) == 0 && drain(&Status);
    }
  }
  for (int Guard = 0; Ok && Guard < 100000 && Status != PSMUX_STATUS_ENDED; ++Guard)
    Ok = drain(&Status);
  PsmuxMuxData Last{};
  Ok = Ok && dwCorvaneMpegEncGetLastMuxDataPSQvx(&Last, Handle) == 0;
  if (Ok)
    take(Last);
  vCorvaneMpegEncExitPSQvx(&Handle);
  return Ok ? Stream : std::vector<uint8_t>();
}

bool isPaddingOnly(const uint8_t *Pack) {
  const size_t At = 14 + (Pack[13] & 7);
  return Pack[At] == 0 && Pack[At + 1] == 0 && Pack[At + 2] == 1 && Pack[At + 3] == 0xBE &&
         At + 6 + (size_t(Pack[At + 4]) << 8 | Pack[At + 5]) == PackBytes;
}

// The clock field of an MPEG-2 pack header for a 27 MHz clock.
void stampClock(uint8_t *Pack, uint64_t Clock27) {
  const uint64_t Base = Clock27 / 300, Extension = Clock27 % 300;
  Pack[4] = uint8_t(0x44 | (Base >> 30 & 7) << 3 | (Base >> 28 & 3));
  Pack[5] = uint8_t(Base >> 20);
  Pack[6] = uint8_t((Base >> 15 & 0x1F) << 3 | 0x04 | (Base >> 13 & 3));
  Pack[7] = uint8_t(Base >> 5);
  Pack[8] = uint8_t((Base & 0x1F) << 3 | 0x04 | (Extension >> 7 & 3));
  Pack[9] = uint8_t((Extension & 0x7F) << 1 | 1);
}

constexpr uint32_t ClipMuxRate = 10000; // 4,000,000 bit/s in units of 50 bytes a second

// The time stamps of one packet's header: offsets of its PTS and DTS fields
// (0 when absent).
struct Stamps {
  size_t Pts = 0, Dts = 0;
};
Stamps stampsOf(const uint8_t *Packet) {
  Stamps S;
  const uint8_t Flags = Packet[7] >> 6;
  if (Flags & 2)
    S.Pts = 9;
  if (Flags == 3)
    S.Dts = 14;
  return S;
}
uint64_t readStamp(const uint8_t *P) {
  return uint64_t(P[0] >> 1 & 7) << 30 | uint64_t(P[1]) << 22 | uint64_t(P[2] >> 1) << 15 | uint64_t(P[3]) << 7 |
         P[4] >> 1;
}
void writeStamp(uint8_t *P, uint64_t Value) {
  Value &= (uint64_t(1) << 33) - 1;
  P[0] = uint8_t((P[0] & 0xF0) | (Value >> 30 & 7) << 1 | 1);
  P[1] = uint8_t(Value >> 22);
  P[2] = uint8_t((Value >> 15 & 0x7F) << 1 | 1);
  P[3] = uint8_t(Value >> 7);
  P[4] = uint8_t((Value & 0x7F) << 1 | 1);
}

// Calls Visit(pack index, packet) for every audio and video packet.
template <class F> void forEachMediaPacket(std::vector<uint8_t> &Clip, F Visit) {
  for (size_t Pack = 0; Pack * PackBytes < Clip.size(); ++Pack) {
    uint8_t *P = &Clip[Pack * PackBytes];
    size_t At = 14;
    while (At + 9 <= PackBytes && P[At] == 0 && P[At + 1] == 0 && P[At + 2] == 1) {
      if ((P[At + 3] & 0xE0) == 0xC0 || (P[At + 3] & 0xF0) == 0xE0)
        Visit(Pack, P + At);
      At += 6 + (size_t(P[At + 4]) << 8 | P[At + 5]);
    }
  }
}

// With the padding packs gone the packs arrive earlier than the
// multiplexer planned but never later than their time stamps need: every
// stamp moves by the same amount, so that each packet's pack has arrived
// before its picture or sound frame is due.
void restamp(std::vector<uint8_t> &Clip) {
  int64_t Shift = 0;
  forEachMediaPacket(Clip, [&](size_t Pack, const uint8_t *Packet) {
    const Stamps S = stampsOf(Packet);
    const size_t Due = S.Dts ? S.Dts : S.Pts;
    if (!Due)
      return;
    const int64_t Arrived = int64_t((Pack + 1) * PackBytes * 90000 / (ClipMuxRate * 50));
    Shift = std::max(Shift, Arrived - int64_t(readStamp(Packet + Due)));
  });
  forEachMediaPacket(Clip, [&](size_t, uint8_t *Packet) {
    const Stamps S = stampsOf(Packet);
    for (size_t At : {S.Pts, S.Dts})
      if (At)
        writeStamp(Packet + At, readStamp(Packet + At) + uint64_t(Shift));
  });
}

// The packs that carry something, clocks stamped again, the end code in
// the last one; empty when the stream is not whole packs and an end code.
std::vector<uint8_t> compact(const std::vector<uint8_t> &Stream) {
  if (Stream.size() % PackBytes != 4)
    return {};
  std::vector<uint8_t> Clip;
  for (size_t At = 0; At + PackBytes <= Stream.size(); At += PackBytes) {
    const uint8_t *Pack = &Stream[At];
    if (Pack[0] != 0 || Pack[1] != 0 || Pack[2] != 1 || Pack[3] != 0xBA || (Pack[13] & 7) != 0)
      return {};
    if (At != 0 && isPaddingOnly(Pack))
      continue;
    const size_t Index = Clip.size() / PackBytes;
    Clip.insert(Clip.end(), Pack, Pack + PackBytes);
    // 2048 bytes at 500,000 bytes a second: 110,592 ticks of 27 MHz.
    uint8_t *Kept = &Clip[Index * PackBytes];
    stampClock(Kept, uint64_t(Index) * 110592);
    Kept[10] = uint8_t(ClipMuxRate >> 14);
    Kept[11] = uint8_t(ClipMuxRate >> 6);
    Kept[12] = uint8_t((ClipMuxRate & 0x3F) << 2 | 0x03);
    if (Kept[14] == 0 && Kept[15] == 0 && Kept[16] == 1 && Kept[17] == 0xBB) {
      Kept[20] = uint8_t(0x80 | ClipMuxRate >> 15);
      Kept[21] = uint8_t(ClipMuxRate >> 7);
      Kept[22] = uint8_t(ClipMuxRate << 1 | 1);
    }
  }
  restamp(Clip);
  // The last pack ends with a padding packet: four bytes of it become the
  // end code.
  uint8_t *Last = &Clip[Clip.size() - PackBytes];
  size_t At = 14;
  while (At + 6 <= PackBytes) {
    const size_t Length = size_t(Last[At + 4]) << 8 | Last[At + 5];
    if (At + 6 + Length == PackBytes)
      break;
    At += 6 + Length;
  }
  const size_t Length = size_t(Last[At + 4]) << 8 | Last[At + 5];
  if (Last[At + 3] != 0xBE || Length < 4)
    return {};
  Last[At + 4] = uint8_t((Length - 4) >> 8);
  Last[At + 5] = uint8_t(Length - 4);
  const uint8_t End[4] = {0x00, 0x00, 0x01, 0xB9};
  std::copy(End, End + 4, Last + PackBytes - 4);
  return Clip;
}

bool writeFile(const std::string &Path, const std::string &Text) {
  FILE *F = std::fopen(Path.c_str(), "wb");
  if (!F)
    return false;
  const bool Ok = std::fwrite(Text.data(), 1, Text.size(), F) == Text.size();
  return std::fclose(F) == 0 && Ok;
}

std::string piece(const std::vector<uint8_t> &Clip, size_t Index) {
  std::string Text = "// Generated by tools/clipgen (tavisk-clipgen): piece " + std::to_string(Index) +
                     " of the built-in clip.\n";
  char Byte[8];
  for (size_t I = 0; I < PieceBytes; ++I) {
    std::snprintf(Byte, sizeof Byte, "0x%02X,", Clip[Index * PieceBytes + I]);
    Text += Byte;
    Text += (I % 24 == 23) ? '\n' : ' ';
  }
  return Text;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: tavisk-clipgen <folder>\n");
    return 2;
  }
  const std::string Folder = Argv[1];
  // Higher rates give more packs; look for the rate that gives 108.
  std::vector<uint8_t> Clip;
  DWORD Low = 2000000, High = 15000000;
  while (Low <= High) {
    const DWORD Rate = (Low + High) / 2 / 1000 * 1000;
    const std::vector<uint8_t> Stream = compact(encode(Rate));
    if (Stream.empty()) {
      std::fprintf(stderr, "tavisk-clipgen: the encoder failed at %u bit/s\n", unsigned(Rate));
      return 1;
    }
    std::fprintf(stderr, "%u bit/s: %zu bytes (%zu packs)\n", unsigned(Rate), Stream.size(), Stream.size() / PackBytes);
    if (Stream.size() == ClipPacks * PackBytes) {
      Clip = Stream;
      break;
    }
    if (Stream.size() < ClipPacks * PackBytes)
      Low = Rate + 1000;
    else
      High = Rate - 1000;
  }
  if (Clip.empty()) {
    std::fprintf(stderr, "tavisk-clipgen: no rate gives %zu packs\n", ClipPacks);
    return 1;
  }
  for (size_t I = 0; I < Clip.size() / PieceBytes; ++I) {
    char Name[48];
    std::snprintf(Name, sizeof Name, "/clip_piece_%02zu.inc", I);
    if (!writeFile(Folder + Name, piece(Clip, I)))
      return 1;
  }
  return writeFile(Folder + "/builtin_clip.mpg", std::string(Clip.begin(), Clip.end())) ? 0 : 1;
}
