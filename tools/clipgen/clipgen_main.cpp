// tavisk-clipgen: makes the clip the network source filter carries. The
// suite's own encoder and multiplexer code seven 720 x 480 pictures (one
// group: I, two P, four B) and a little Layer II sound into an MPEG-2
// program stream of 2048-byte packs at 4,000,000 bit/s; the packs are then
// written as the module's piece files, 18 pieces of 12,288 bytes.
//
//   tavisk-clipgen <folder>    writes <folder>/clip_piece_NN.inc and
//                              <folder>/builtin_clip.mpg (for checking)
//
// The clip is made once and kept in the source tree; run this again only to
// change it. The video bit rate is chosen so that the stream fills exactly
// 108 packs.
#include "codec/psmux/psmux.h"
#include "codec/psmux/psmux_core.h"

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
  DWORD Low = 500000, High = 15000000;
  while (Low <= High) {
    const DWORD Rate = (Low + High) / 2 / 1000 * 1000;
    const std::vector<uint8_t> Stream = encode(Rate);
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
    char Name[32];
    std::snprintf(Name, sizeof Name, "/clip_piece_%02zu.inc", I);
    if (!writeFile(Folder + Name, piece(Clip, I)))
      return 1;
  }
  return writeFile(Folder + "/builtin_clip.mpg", std::string(Clip.begin(), Clip.end())) ? 0 : 1;
}
