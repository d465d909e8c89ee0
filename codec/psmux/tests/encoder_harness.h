// Drives a psmux encoder the way the encode-and-multiplex filter does: the
// filter's default parameters, pictures and sound blocks in capture order,
// the bytes collected as the capsule writer would store them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/psmux/psmux.h"
#include "codec/psmux/psmux_core.h"

namespace psmux_test {

struct EncoderConfig {
  DWORD MuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  DWORD MuxRate = 0;
  DWORD VideoCount = 1;
  DWORD AudioCount = 1;
  DWORD InputFormat = PSMUX_INPUT_YUY2;
  DWORD VideoType = PSMUX_VIDEO_MPEG2_INTERLACED;
  DWORD FrameRateCode = 4;
  DWORD Width = 352, Height = 480;
  DWORD VideoBitRate = 3670000;
  DWORD AudioBitRate = 224000;
  DWORD FrequencyIndex = 1;  // 48000 Hz
  DWORD ModeIndex = 0;
  DWORD InputRate = 48000;   // of the PCM handed in
  DWORD InputChannels = 2;
  DWORD BitsPerSample = 16;
  LONG ThumbnailMode = PSMUX_THUMBNAILS_ON;
};

// Call setup() first, then systemHeader() so that the header leads Stream, then putPicture() and
// putSound() with drain() in between, and finish() last. Setup holds pointers to the object's own
// members and the destructor gives up Handle, so an instance must not be copied.
class EncoderHarness {
public:
  // Only the init call is made here and its result is kept in InitResult, so a test can check it
  // and change Video, Audio or Setup before calling setup().
  explicit EncoderHarness(const EncoderConfig &C) : Config(C) {
    // drain() relies on the 80 x 60 size to work out how many thumbnail bytes to copy, so change
    // both together.
    Thumb = {80, 60, 5};
    Video = {};
    Video.dwInputFormat = C.InputFormat;
    Video.dwFrameRateCode = C.FrameRateCode;
    Video.dwFrameDropRatio = 1;
    Video.dwWidth = C.Width;
    Video.dwHeight = C.Height;
    Video.dwDisplayWidth = C.Width;
    Video.dwDisplayHeight = C.Height;
    Video.dwAspectRatio = 2;
    Video.dwVideoFormat = 2;
    Video.dwVideoType = C.VideoType;
    Video.dwBitRate = C.VideoBitRate;
    Video.dwTcDropFrame = 1;
    Video.alEncoderWords[1] = 2;
    Video.dwPictureUserData = 1;
    Video.lBottomFieldFirst = -1;
    Video.lGopLength = 18;
    Video.lThumbnailMode = C.ThumbnailMode;
    Video.dwExtraOption = 1;
    Video.pThumbDesc = &Thumb;
    Audio = {C.InputRate, C.InputChannels, C.BitsPerSample, 0, C.AudioBitRate, C.FrequencyIndex, C.ModeIndex};
    VideoList[0] = &Video;
    AudioList[0] = &Audio;
    Setup = {};
    Setup.dwMuxType = C.MuxType;
    Setup.dwMuxRate = C.MuxRate;
    Setup.dwVideoCount = C.VideoCount;
    Setup.dwAudioCount = C.AudioCount;
    Setup.dwReserved[0] = 0;
    for (int I = 1; I < 9; ++I)
      Setup.dwReserved[I] = 0xFFFFFFFF;
    Setup.ppVideoParam = VideoList;
    Setup.ppAudioParam = AudioList;
    InitResult = dwCorvaneMpegEncInitPSQvx(&Handle);
  }
  ~EncoderHarness() { vCorvaneMpegEncExitPSQvx(&Handle); }

  DWORD setup() { return dwCorvaneMpegEncSetupPSQvx(&Setup, Handle); }

  DWORD systemHeader() {
    PsmuxMuxData M{};
    const DWORD R = dwCorvaneMpegEncGetSystemHeaderPSQvx(&M, Handle);
    Stream.insert(Stream.end(), M.pbData, M.pbData + M.dwLength);
    return R;
  }

  // One GetMuxData round, then GetInfo and FlusMuxData as the filter does.
  DWORD drain(DWORD &Status) {
    PsmuxMuxData M{};
    const DWORD R = dwCorvaneMpegEncGetMuxDataPSQvx(&M, Handle);
    // Only a result with 1 in bits 16 to 23 stops the round: 0x00010005 is returned, while
    // 0x00020000 goes on as success does and drain() returns 0. On the early return Status keeps
    // its old value and nothing is flushed.
    if (R && ((R >> 16) & 0xFF) == 1)
      return R;
    Status = M.dwStatus;
    if (M.dwLength)
      Stream.insert(Stream.end(), M.pbData, M.pbData + M.dwLength);
    for (DWORD I = 0; I < Config.VideoCount; ++I) {
      PsmuxInfo Info{};
      Info.dwVideoIndex = I;
      if (dwCorvaneMpegEncGetInfoPSQvx(&Info, Handle) == 0) {
        Positions.insert(Positions.end(), Info.pPositions, Info.pPositions + Info.dwPositionCount);
        Thumbnails += Info.dwThumbnailCount;
        // Keeps a copy of the first thumbnail only, at 12 bits per pixel: (80 x 60 x 3 + 1) / 2 =
        // 7200 bytes.
        if (Info.dwThumbnailCount && FirstThumbnail.empty())
          FirstThumbnail.assign(Info.ppThumbnails[0], Info.ppThumbnails[0] + (80 * 60 * 3 + 1) / 2);
      }
    }
    dwCorvaneMpegEncFlusMuxDataPSQvx(Handle);
    return 0;
  }

  DWORD finish() {
    DWORD Status = 0;
    // The limit on rounds keeps a test from hanging when the ended status does not come.
    for (int Guard = 0; Guard < 100000 && Status != PSMUX_STATUS_ENDED; ++Guard)
      if (const DWORD R = drain(Status))
        return R;
    PsmuxMuxData M{};
    const DWORD R = dwCorvaneMpegEncGetLastMuxDataPSQvx(&M, Handle);
    if (M.dwLength)
      Stream.insert(Stream.end(), M.pbData, M.pbData + M.dwLength);
    return R;
  }

  // A moving test picture: a grey ramp and a bright box that moves with K.
  std::vector<uint8_t> picture(uint32_t K) const {
    const uint32_t W = Config.Width, H = Config.Height;
    const bool Yuy2 = Config.InputFormat == PSMUX_INPUT_YUY2;
    const uint32_t Bpp = Yuy2 ? 2 : Config.InputFormat == PSMUX_INPUT_RGB32 ? 4 : 3;
    std::vector<uint8_t> P(size_t(W) * H * Bpp);
    for (uint32_t Y = 0; Y < H; ++Y) {
      for (uint32_t X = 0; X < W; ++X) {
        // The subtractions are unsigned, so a pixel left of or above the box wraps to a huge value
        // and one comparison tests both edges. With K = 10 and W = 352 the box starts at X = 30:
        // 29 wraps, 93 gives 63 and is inside, 94 gives 64 and is outside. Width and Height must
        // be above 64, as 64 would make the divisor zero.
        const bool Box = X - (K * 3) % (W - 64) < 64 && Y - (K * 2) % (H - 64) < 64;
        const uint8_t L = Box ? 230 : uint8_t(16 + (X + Y) % 200);
        uint8_t *Q = &P[(size_t(Y) * W + X) * Bpp];
        if (Yuy2) {
          Q[0] = L;
          // Even pixels carry the first colour-difference byte of a YUY2 pair and odd ones the
          // second; 128 is neutral, so only the box is coloured.
          Q[1] = (X & 1) ? uint8_t(Box ? 200 : 128) : uint8_t(Box ? 60 : 128);
        } else {
          Q[0] = Box ? 40 : L;
          Q[1] = L;
          Q[2] = Box ? 240 : L;
        }
      }
    }
    return P;
  }

  DWORD putPicture(uint32_t K, bool Last) {
    const std::vector<uint8_t> P = picture(K);
    PsmuxVideoData D{};
    D.dwFrameNumber = K;
    D.pPicture = P.data();
    D.dwLast = Last;
    // P is freed on return, so the encoder has to be done with the pixels by the end of this call.
    return dwCorvaneMpegEncPutVideoDataPSQvx(&D, Handle);
  }

  // A 440 Hz tone (left) and 660 Hz (right) continuing from sample First.
  DWORD putSound(uint64_t First, uint32_t Count, bool Last) {
    std::vector<int16_t> Pcm(size_t(Count) * Config.InputChannels);
    for (uint32_t I = 0; I < Count; ++I) {
      // Time comes from the absolute sample index, so blocks join without a phase jump if First
      // grows by the previous Count: First = 48000 at 48000 Hz starts at T = 1.0.
      const double T = double(First + I) / Config.InputRate;
      for (uint32_t C = 0; C < Config.InputChannels; ++C)
        Pcm[size_t(I) * Config.InputChannels + C] = int16_t(9000 * std::sin(2 * M_PI * (C ? 660 : 440) * T));
    }
    PsmuxAudioData D{};
    D.pSamples = Pcm.data();
    D.dwSampleCount = Count;
    D.dwSampleRate = Config.InputRate;
    D.dwChannels = Config.InputChannels;
    D.dwLast = Last;
    return dwCorvaneMpegEncPutAudioDataPSQvx(&D, Handle);
  }

  EncoderConfig Config;
  PsmuxThumbDesc Thumb{};
  PsmuxVideoParam Video{};
  PsmuxAudioParam Audio{};
  // One entry in each list, so VideoCount and AudioCount must not exceed 1.
  PsmuxVideoParam *VideoList[1];
  PsmuxAudioParam *AudioList[1];
  PsmuxSetup Setup{};
  PsmuxEncoder *Handle = nullptr;
  DWORD InitResult = 0;
  std::vector<uint8_t> Stream;
  std::vector<ULONGLONG> Positions;
  uint32_t Thumbnails = 0;
  std::vector<uint8_t> FirstThumbnail;
};

} // namespace psmux_test
