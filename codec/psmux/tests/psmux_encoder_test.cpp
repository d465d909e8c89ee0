// The ten exports: set-up rules, refusals and the pack rounds, with sound
// only (the video encoder is exercised by the peer tests).
#include <gtest/gtest.h>

#include "codec/psmux/audio_stream.h"
#include "codec/psmux/cpu_features.h"
#include "codec/psmux/mux_core.h"
#include "codec/psmux/tests/encoder_harness.h"

using namespace psmux_test;

namespace {

EncoderConfig soundOnly(DWORD MuxType = PSMUX_TYPE_MPEG2_PROGRAM) {
  EncoderConfig C;
  C.MuxType = MuxType;
  C.VideoCount = 0;
  return C;
}

TEST(PsmuxSetup, UnknownMuxTypesAreRefused) {
  for (DWORD Type : {3u, 4u, 6u, 100u}) {
    EncoderConfig C = soundOnly(Type);
    EncoderHarness E(C);
    ASSERT_EQ(E.InitResult, 0u);
    EXPECT_EQ(E.setup(), DWORD(PSMUX_E_MUX_TYPE)) << Type;
  }
}

// The minimum rate: the core's (real packets per second, ceiling of the sum)
// plus 98304 bit/s per video stream, rounded up to a multiple of 400.
//  - 224 kbit/s Layer II alone, MPEG-2 packs: 224000 / 8 / 2020 = 13.86 -> 14
//    x 16384 = 229376 -> 229600.
//  - the same in MPEG-1 packs: payload 2023, 13.84 -> 14 -> 229600.
//  - VideoCD sound alone: 224000 / 8 / 2279 = 12.29 -> 13 x 18592 = 241696,
//    which cannot fill 75 sectors a second: refused by the core.
TEST(PsmuxSetup, MinimumRatesPinned) {
  const struct {
    DWORD Type, Requested, Result, Used;
  } Cases[] = {
      {PSMUX_TYPE_MPEG2_PROGRAM, 0, 0, 229600},
      {PSMUX_TYPE_MPEG1_SYSTEM, 0, 0, 229600},
      {PSMUX_TYPE_DVD, 0, 0, 229600},
      {PSMUX_TYPE_MPEG2_PROGRAM, 1000001, 0, 1000400},
      {PSMUX_TYPE_VIDEOCD, 0, 0x03010002, 0},
      {PSMUX_TYPE_VIDEOCD, 1411200, 0, 1411200},
  };
  for (const auto &K : Cases) {
    EncoderConfig C = soundOnly(K.Type);
    C.MuxRate = K.Requested;
    EncoderHarness E(C);
    EXPECT_EQ(E.setup(), K.Result) << K.Type << " " << K.Requested;
    if (K.Result == 0) {
      EXPECT_EQ(E.Setup.dwMuxRate, K.Used) << K.Type << " " << K.Requested;
    }
  }
}

// Only 16-bit PCM in one or two channels is taken: other sample sizes are
// refused at set-up, other channel counts and rates with each block.
TEST(PsmuxSetup, OnlySixteenBitPcmInOneOrTwoChannels) {
  for (DWORD Bits : {8u, 24u, 0u}) {
    EncoderConfig C = soundOnly();
    C.BitsPerSample = Bits;
    EncoderHarness E(C);
    EXPECT_EQ(E.setup(), DWORD(PSMUX_E_AUDIO_DESCRIPTION)) << Bits;
  }
  EncoderConfig C = soundOnly();
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  std::vector<int16_t> Pcm(3 * 100, 0);
  PsmuxAudioData D{};
  D.pSamples = Pcm.data();
  D.dwSampleCount = 100;
  D.dwSampleRate = 48000;
  D.dwChannels = 3;
  EXPECT_EQ(dwCorvaneMpegEncPutAudioDataPSQvx(&D, E.Handle), DWORD(PSMUX_E_AUDIO_INPUT));
  D.dwChannels = 2;
  D.dwSampleRate = 22000;
  EXPECT_EQ(dwCorvaneMpegEncPutAudioDataPSQvx(&D, E.Handle), DWORD(PSMUX_E_AUDIO_INPUT));
  D.dwSampleRate = 48000;
  D.dwSampleCount = 96001;
  EXPECT_EQ(dwCorvaneMpegEncPutAudioDataPSQvx(&D, E.Handle), DWORD(PSMUX_E_AUDIO_INPUT));
}

TEST(PsmuxSetup, AudioEncoderRefusesBadParameters) {
  EncoderConfig C = soundOnly();
  C.AudioBitRate = 225000;
  EncoderHarness E(C);
  EXPECT_EQ(E.setup(), DWORD(PSMUX_E_AUDIO_PARAMETERS));
}

TEST(PsmuxCalls, StreamIndexAtCountIsRefused) {
  EncoderConfig C = soundOnly();
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  PsmuxAudioData A{};
  A.dwStreamIndex = 1;
  EXPECT_EQ(dwCorvaneMpegEncPutAudioDataPSQvx(&A, E.Handle), DWORD(PSMUX_E_STREAM_INDEX));
  PsmuxInfo Info{};
  Info.dwVideoIndex = 0;  // no video streams at all
  EXPECT_EQ(dwCorvaneMpegEncGetInfoPSQvx(&Info, E.Handle), DWORD(PSMUX_E_STREAM_INDEX));
  PsmuxVideoData V{};
  EXPECT_EQ(dwCorvaneMpegEncPutVideoDataPSQvx(&V, E.Handle), 0u);  // no video streams: nothing to do
}

TEST(PsmuxCalls, LastMuxDataOnVideoCdWritesNothing) {
  EncoderConfig C = soundOnly(PSMUX_TYPE_VIDEOCD);
  C.MuxRate = 1411200;
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  PsmuxMuxData M{};
  M.dwLength = 77;
  EXPECT_EQ(dwCorvaneMpegEncGetLastMuxDataPSQvx(&M, E.Handle), 0u);
  EXPECT_EQ(M.dwLength, 77u);
  EXPECT_EQ(M.pbData, nullptr);
}

// VideoCD: one 2324-byte sector per stream, each with a system header for
// that stream alone; sound sectors end in 20 zero bytes.
TEST(PsmuxCalls, VideoCdSystemHeaderSectors) {
  EncoderConfig C = soundOnly(PSMUX_TYPE_VIDEOCD);
  C.MuxRate = 1411200;
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  ASSERT_EQ(E.Stream.size(), 2324u);
  // rate bound 3528 (80 1B 91), audio bound 1 with the fixed flag (06),
  // locks, video bound 0 (E0), restriction (FF), C0: scale 0 size 32 (C0 20).
  const uint8_t Want[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x91,
                          0x06, 0xE0, 0xFF, 0xC0, 0xC0, 0x20};
  EXPECT_EQ(std::memcmp(E.Stream.data() + 12, Want, sizeof Want), 0);
  for (size_t I = 2304; I < 2324; ++I)
    EXPECT_EQ(E.Stream[I], 0) << I;
}

// Two seconds of 44.1 kHz stereo into a 48 kHz stream: every pack is 2048
// bytes at one pack step after the last, the frames carry all the sound and
// the stream ends with the program end code.
TEST(PsmuxCalls, SoundOnlyStreamEndsCleanly) {
  EncoderConfig C = soundOnly();
  C.InputRate = 44100;
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  const uint32_t Block = 4410;
  DWORD Status = 0;
  for (uint32_t B = 0; B < 20; ++B) {
    ASSERT_EQ(E.putSound(uint64_t(B) * Block, Block, B == 19), 0u);
    ASSERT_EQ(E.drain(Status), 0u);
  }
  ASSERT_EQ(E.finish(), 0u);
  ASSERT_EQ(E.Stream.size() % 2048, 4u);
  const size_t Packs = E.Stream.size() / 2048;
  size_t Frames = 0;
  for (size_t P = 0; P < Packs; ++P) {
    const uint8_t *Pack = E.Stream.data() + P * 2048;
    ASSERT_EQ(Pack[3], 0xBA) << P;
    // Count Layer II frame headers in the payload of sound packets.
    if (Pack[17] != 0xC0)
      continue;
    const size_t Header = 14 + 9 + Pack[22];
    const size_t End = 14 + 6 + (size_t(Pack[18]) << 8 | Pack[19]);
    for (size_t I = Header; I + 1 < End; ++I)
      Frames += Pack[I] == 0xFF && (Pack[I + 1] & 0xFE) == 0xFC;
  }
  // (88200 + 4) x 160 / 147 = 96004 samples: 83 full frames and one more.
  EXPECT_EQ(Frames, 84u);
  EXPECT_EQ(std::vector<uint8_t>(E.Stream.end() - 4, E.Stream.end()), (std::vector<uint8_t>{0, 0, 1, 0xB9}));
}

// The output ring holds about one second of packs; a round that finds fewer
// than 4096 bytes free makes no pack and returns the ring as it is.
TEST(PsmuxCalls, FullRingMakesNoPack) {
  EncoderConfig C = soundOnly();
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  for (uint32_t B = 0; B < 20; ++B)
    ASSERT_EQ(E.putSound(uint64_t(B) * 4800, 4800, false), 0u);
  PsmuxMuxData First{}, Second{};
  ASSERT_EQ(dwCorvaneMpegEncGetMuxDataPSQvx(&First, E.Handle), 0u);
  // 229600 bit/s: (14 + 1) x 2048 bytes of ring.
  EXPECT_GT(First.dwLength, 15u * 2048 - 4096);
  ASSERT_EQ(dwCorvaneMpegEncGetMuxDataPSQvx(&Second, E.Handle), 0u);
  EXPECT_EQ(Second.dwLength, First.dwLength);
  EXPECT_EQ(Second.pbData, First.pbData);
  ASSERT_EQ(dwCorvaneMpegEncFlusMuxDataPSQvx(E.Handle), 0u);
  PsmuxMuxData Third{};
  ASSERT_EQ(dwCorvaneMpegEncGetMuxDataPSQvx(&Third, E.Handle), 0u);
  EXPECT_GT(Third.dwLength, 0u);
}

// The recording default: MPEG-2 video at 3670000 bit/s and 224 kbit/s sound
// in an MPEG-2 program stream. Core minimum 241 packs (226.64 + 13.86 packets
// a second, ceiling of the sum) x 16384 = 3948544, plus 98304 for the video
// stream = 4046848, rounded up to 4047200 (rate bound and mux_rate 10118).
TEST(PsmuxSetup, RecordingDefaultRateAndSystemHeader) {
  EncoderConfig C;
  EncoderHarness E(C);
  ASSERT_EQ(E.setup(), 0u);
  EXPECT_EQ(E.Setup.dwMuxRate, 4047200u);
  ASSERT_EQ(E.systemHeader(), 0u);
  ASSERT_EQ(E.Stream.size(), 2048u);
  std::vector<uint8_t> Want = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9E, 0x1B, 0xF8,
                               0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0x4F, 0x0D, 0x06, 0xE1, 0xFF,
                               0xB8, 0xC0, 0x20, 0xB9, 0xE0, 0xE8, 0x00, 0x00, 0x01, 0xBE, 0x07, 0xDA};
  Want.resize(2048, 0xFF);
  EXPECT_EQ(E.Stream, Want);
}

TEST(PsmuxSetup, VideoTypesWithoutAStreamDescriptionAreRefused) {
  for (DWORD Type : {DWORD(PSMUX_VIDEO_OWN_SETTINGS), 8u}) {
    EncoderConfig C;
    C.VideoType = Type;
    EncoderHarness E(C);
    EXPECT_EQ(E.setup(), DWORD(PSMUX_E_VIDEO_DESCRIPTION)) << Type;
  }
}

TEST(PsmuxCalls, PictureFormatsTwoAndFiveAreNotConverted) {
  for (DWORD Format : {2u, 5u}) {
    EncoderConfig C;
    C.InputFormat = Format;
    EncoderHarness E(C);
    ASSERT_EQ(E.setup(), 0u);
    std::vector<uint8_t> Picture(352 * 480 * 4, 0);
    PsmuxVideoData D{};
    D.pPicture = Picture.data();
    EXPECT_EQ(dwCorvaneMpegEncPutVideoDataPSQvx(&D, E.Handle), 0xFFFFFFFFu) << Format;
    D.dwStreamIndex = 1;
    EXPECT_EQ(dwCorvaneMpegEncPutVideoDataPSQvx(&D, E.Handle), DWORD(PSMUX_E_STREAM_INDEX));
    PsmuxInfo Info{};
    Info.dwVideoIndex = 1;
    EXPECT_EQ(dwCorvaneMpegEncGetInfoPSQvx(&Info, E.Handle), DWORD(PSMUX_E_STREAM_INDEX));
  }
}

// A frame is coded only while more than 1152 samples wait: exactly 1152 stay
// for the next block; the last block's rest is padded with silence to a frame.
TEST(AudioStream, FramesAndTheLastRest) {
  for (uint32_t Features : {0x20u, 0u}) {  // the MMX build and the plain build
    psmux::AudioStream A;
    ASSERT_EQ(A.open(Features), 0u);
    const PsmuxAudioParam P{48000, 2, 16, 0, 224000, 1, 0};
    ASSERT_EQ(A.setParameters(P), 0u);
    ASSERT_EQ(A.makeBuffers(0), 0u);
    EsConsumptionReport Report{};
    A.Report = &Report;
    std::vector<int16_t> Pcm(2 * 2304, 100);
    PsmuxAudioData D{};
    D.pSamples = Pcm.data();
    D.dwSampleRate = 48000;
    D.dwChannels = 2;
    D.dwSampleCount = 2304;
    ASSERT_EQ(A.putSamples(D), 0u);
    EXPECT_EQ(A.Channel.dwBytes, 672u);  // one frame; 1152 samples wait
    D.dwSampleCount = 100;
    D.dwLast = 1;
    ASSERT_EQ(A.putSamples(D), 0u);
    EXPECT_EQ(A.Channel.dwBytes, 3 * 672u);  // 1152, then 100 + 1052 zeros
    EXPECT_EQ(A.Channel.dwEnd, 1u);
    EXPECT_EQ(A.Channel.dwPending, A.Channel.dwBytes);
  }
}

TEST(CpuFeatures, WordFromLeaves) {
  psmux::CpuidLeaves Intel;
  Intel.Present = true;
  Intel.MaxStandard = 0xD;
  std::strcpy(Intel.Vendor, "GenuineIntel");
  Intel.Leaf1Edx = (1u << 4) | (1u << 23) | (1u << 15) | (1u << 12) | (1u << 25) | (1u << 26);
  Intel.MaxExtended = 0x80000008;
  Intel.Ext1Edx = 1u << 31;  // ignored vendor bits stay out except 3DNow!
  EXPECT_EQ(psmux::cpuFeaturesFromLeaves(Intel), 0x1u | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x400 | 0x1000 | 0x2000);
  EXPECT_EQ(psmux::videoCodePath(psmux::cpuFeaturesFromLeaves(Intel)), 6);

  psmux::CpuidLeaves K6;  // MMX and the AMD extensions, no SSE: signature 0x58C
  K6.Present = true;
  K6.MaxStandard = 1;
  std::strcpy(K6.Vendor, "AuthenticAMD");
  K6.Leaf1Eax = 0x58C;
  K6.Leaf1Edx = 1u << 23;
  K6.MaxExtended = 0x80000001;
  K6.Ext1Edx = (1u << 31) | (1u << 22);
  EXPECT_EQ(psmux::cpuFeaturesFromLeaves(K6), 0x1u | 0x2 | 0x4 | 0x20 | 0x80 | 0x200 | 0x800);
  K6.Ext1Edx = 0;
  K6.Leaf1Eax = 0x500;
  EXPECT_EQ(psmux::videoCodePath(psmux::cpuFeaturesFromLeaves(K6)), 4);
  EXPECT_EQ(psmux::cpuFeaturesFromLeaves(psmux::CpuidLeaves{}), 0u);
}

} // namespace
