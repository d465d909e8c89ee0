// The audio decoder stand-in as the transcoder drives it: frames made by the
// audio encoder stand-in decode to full PCM frames, the state and stream
// words say channels and rate, an incomplete frame waits for more data and
// data without a frame is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/outside/madec2/madec2.h"
#include "platform/outside/maenca/maenca.h"

namespace {

// Layer II frames of a tone, from the encoder stand-in.
std::vector<uint8_t> encodeTone(uint32_t Frequency, uint32_t Mode, uint32_t BitRate, int Frames) {
  std::vector<uint8_t> Ctx(MAENCA_CONTEXT_SIZE, 0);
  EXPECT_NE(AENCEntry(Ctx.data()), 0);
  MaencParams P{};
  P.dwLayer = 2;
  P.dwBitRate = BitRate;
  P.dwFrequency = Frequency;
  P.dwMode = Mode;
  P.fGain = 1.0f;
  std::memcpy(Ctx.data(), &P, sizeof P);
  EXPECT_NE(AENCCheckParameters(Ctx.data()), 0);
  std::vector<uint8_t> Out;
  std::vector<int16_t> L(MAENC_FRAME_SAMPLES), R(MAENC_FRAME_SAMPLES);
  uint8_t Frame[MAENC_MAX_FRAME_BYTES];
  for (int F = 0; F < Frames; ++F) {
    for (size_t I = 0; I < MAENC_FRAME_SAMPLES; ++I) {
      const double T = double(F * MAENC_FRAME_SAMPLES + I) / Frequency;
      L[I] = R[I] = int16_t(10000 * std::sin(2 * M_PI * 1000 * T));
    }
    const int N = AENCFrameEncode(Ctx.data(), L.data(), R.data(), 0, Frame);
    EXPECT_GT(N, 0);
    Out.insert(Out.end(), Frame, Frame + N);
  }
  int Bytes = 0;
  AENCClose(Ctx.data(), Frame, &Bytes);
  return Out;
}

struct Decoder {
  std::unique_ptr<Madec2DecoderState> State = std::make_unique<Madec2DecoderState>();
  Madec2StreamBlock Stream{};
  Decoder() {
    std::memset(State.get(), 0, sizeof *State);
    CorvaneMPEGAudioDecode2Init(State.get(), &Stream);
  }
  ~Decoder() { CorvaneMPEGAudioDecode2Exit(State.get()); }
  Madec2Call call(const uint8_t *In, size_t Bytes, int16_t *Out) {
    Madec2Call C{In, Out, 0, 0, 0, 1736, static_cast<uint32_t>(Bytes * 8)};
    CorvaneMPEGAudioDecode2(&C, State.get(), &Stream);
    return C;
  }
};

TEST(Madec2, DecodesWholeFramesAndReportsChannelsAndRate) {
  const struct {
    uint32_t Frequency, Mode, BitRate, Index, Channels;
  } Cases[] = {
      {48000, MAENC_MODE_STEREO, 224000, 1, 2},
      {44100, MAENC_MODE_DUAL_CHANNEL, 224000, 0, 2},
      {32000, MAENC_MODE_SINGLE_CHANNEL, 96000, 2, 1},
  };
  for (const auto &C : Cases) {
    const std::vector<uint8_t> Data = encodeTone(C.Frequency, C.Mode, C.BitRate, 6);
    Decoder D;
    EXPECT_EQ(D.State->dwChannels, 2u) << "never 0 once initialised";
    std::vector<int16_t> Pcm(1152 * 2);
    const uint8_t *In = Data.data();
    int Frames = 0;
    while (In < Data.data() + Data.size()) {
      const Madec2Call R = D.call(In, size_t(Data.data() + Data.size() - In), Pcm.data());
      ASSERT_EQ(R.dwError, 0u);
      if (R.dwOutBytes == 0)
        break;
      EXPECT_EQ(R.dwOutBytes, 1152 * 2 * C.Channels);
      EXPECT_GT(R.pInput, In);
      In = R.pInput;
      ++Frames;
    }
    EXPECT_EQ(Frames, 6) << C.Frequency;
    EXPECT_EQ(D.State->dwChannels, C.Channels);
    EXPECT_EQ(uint32_t(D.Stream.nFrequencyIndex), C.Index);
  }
}

TEST(Madec2, IncompleteFrameWaitsAndJunkIsAnError) {
  const std::vector<uint8_t> Data = encodeTone(48000, MAENC_MODE_STEREO, 224000, 2);
  Decoder D;
  std::vector<int16_t> Pcm(1152 * 2, 0x5555);
  // Two bytes of junk, then half a frame: no error, nothing written, the
  // position waits on the frame's header.
  std::vector<uint8_t> Cut(2 + 300);
  Cut[0] = 0x12;
  Cut[1] = 0x34;
  std::copy(Data.begin(), Data.begin() + 300, Cut.begin() + 2);
  Madec2Call R = D.call(Cut.data(), Cut.size(), Pcm.data());
  EXPECT_EQ(R.dwError, 0u);
  EXPECT_EQ(R.dwOutBytes, 0u);
  EXPECT_EQ(R.pInput, Cut.data() + 2);
  EXPECT_EQ(Pcm[0], 0x5555);

  const std::vector<uint8_t> Junk(400, 0x11);
  R = D.call(Junk.data(), Junk.size(), Pcm.data());
  EXPECT_EQ(R.dwError, 1u);
  EXPECT_EQ(R.dwOutBytes, 0u);
}

}  // namespace
