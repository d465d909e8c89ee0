// The VideoCD-type multiplexer against packs written from the worked
// numbers of its rates (1151929.1 and 224000 bit/s, 44100 Hz Layer II).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recoder/transcoder/vcd_mux.h"

namespace {

// Hands out a counting byte pattern, as much as Budget allows.
class PatternAudio : public AudioPacketSource {
public:
  size_t take(uint8_t *Out, size_t Want) override {
    const size_t N = std::min(Want, Budget);
    for (size_t I = 0; I < N; ++I)
      Out[I] = static_cast<uint8_t>((Given + I) * 7 + 1);
    Given += N;
    Budget -= N;
    return N;
  }
  uint64_t framesEncoded() const override { return Given / 731; }
  size_t Budget = SIZE_MAX;
  size_t Given = 0;
};

std::unique_ptr<VcdMultiplexer> openMux(int FrameRateCode, AudioPacketSource *Audio) {
  VcdMultiplexer::Setup S;
  S.nFrameRateCode = FrameRateCode;
  std::unique_ptr<VcdMultiplexer> M;
  EXPECT_EQ(VcdMultiplexer::open(S, Audio, M), VCDMUX_OK);
  return M;
}

using Pack = std::vector<uint8_t>;

// Collects every run handed out as packs, remembering where runs begin.
struct Collector {
  std::vector<Pack> Packs;
  std::vector<size_t> RunStarts;
  std::vector<std::vector<uint32_t>> Scenes;
  void add(const VcdMultiplexer &M, size_t Bytes) {
    if (!Bytes)
      return;
    EXPECT_EQ(Bytes % VcdMultiplexer::kPackBytes, 0u);
    EXPECT_LE(Bytes / VcdMultiplexer::kPackBytes, 8u);
    RunStarts.push_back(Packs.size());
    Scenes.push_back(M.sceneChanges());
    for (size_t At = 0; At < Bytes; At += VcdMultiplexer::kPackBytes)
      Packs.emplace_back(M.output() + At, M.output() + At + VcdMultiplexer::kPackBytes);
  }
};

std::vector<uint8_t> videoBytes(size_t N) {
  std::vector<uint8_t> V(N);
  for (size_t I = 0; I < N; ++I)
    V[I] = static_cast<uint8_t>(I % 251);
  return V;
}

TEST(VcdMux, DerivedValuesOfTheTargetRates) {
  PatternAudio Audio;
  for (int Code : {3, 4}) {
    const auto M = openMux(Code, &Audio);
    const VcdMultiplexer::Derived &D = M->derived();
    EXPECT_EQ(D.nMuxRate, 1411200u);
    EXPECT_EQ(D.nMuxRateField, 3528u);
    EXPECT_EQ(D.nPackDuration, 1185u);
    EXPECT_EQ(D.nPictureDuration, Code == 3 ? 3600u : 3003u);
    EXPECT_EQ(D.nAudioFrameBytes, 731u);
    EXPECT_EQ(D.nVideoBufferBits, 327680u);
    EXPECT_EQ(D.nTimeOffset, Code == 3 ? 24893u : 24296u);
    EXPECT_EQ(D.nFirstAudioPack, Code == 3 ? 24u : 23u);
    EXPECT_EQ(D.nLastEarlyAudioPack, 2u);
    EXPECT_EQ(D.nQuota, 5u);
    EXPECT_EQ(D.nRemainder, 53726418u);
    EXPECT_EQ(D.nDivisor, 514304000u);
    EXPECT_EQ(D.nVideoStdCode, 46u);
    EXPECT_EQ(D.nBufferPacks, 8u);
  }
  VcdMultiplexer::Setup NoAudio;
  NoAudio.dAudioRate = 0;
  std::unique_ptr<VcdMultiplexer> M;
  EXPECT_EQ(VcdMultiplexer::open(NoAudio, &Audio, M), VCDMUX_NO_AUDIO_RATE);
  EXPECT_EQ(M, nullptr);
}

TEST(VcdMux, HeaderPacksByteForByte) {
  PatternAudio Audio;
  const auto M = openMux(3, &Audio);
  Collector C;
  C.add(*M, M->writeHeaders());
  ASSERT_EQ(C.Packs.size(), 2u);
  const uint8_t Video[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91,
                           0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x91, 0x01, 0xE1, 0xFF,
                           0xE0, 0xE0, 0x2E, 0x00, 0x00, 0x01, 0xBE, 0x08, 0xF3, 0x0F};
  const uint8_t AudioHead[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x09, 0x61, 0x80, 0x1B, 0x91,
                               0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x1B, 0x91, 0x05, 0xE0, 0xFF,
                               0xC0, 0xC0, 0x20, 0x00, 0x00, 0x01, 0xBE, 0x08, 0xDF, 0x0F};
  Pack Want0(2324, 0xFF), Want1(2324, 0xFF);
  std::copy(std::begin(Video), std::end(Video), Want0.begin());
  std::copy(std::begin(AudioHead), std::end(AudioHead), Want1.begin());
  std::fill(Want1.begin() + 2304, Want1.end(), 0);
  EXPECT_EQ(C.Packs[0], Want0);
  EXPECT_EQ(C.Packs[1], Want1);
}

// Runs a whole stream: headers, Batches of video, then the flush.
Collector runStream(int FrameRateCode, PatternAudio &Audio, const std::vector<MuxPicture> &Pictures,
                    const std::vector<uint8_t> &Bytes) {
  const auto M = openMux(FrameRateCode, &Audio);
  Collector C;
  C.add(*M, M->writeHeaders());
  M->setBatch(Pictures.data(), Pictures.size(), Bytes.data(), Bytes.size());
  while (!M->batchDone())
    C.add(*M, M->packVideo());
  C.add(*M, M->flushVideo());
  for (int Guard = 0; Guard < 1000; ++Guard) {
    bool Finished = false;
    C.add(*M, M->flushAudio(Finished));
    if (Finished)
      break;
  }
  return C;
}

char kindOf(const Pack &P) {
  switch (P[15]) {
  case 0xBB: return 'H';
  case 0xC0: return 'A';
  case 0xE0: return 'V';
  case 0xBE: return 'P';
  default: return '?';
  }
}

TEST(VcdMux, PackOrderClocksAndRuns) {
  for (int Code : {3, 4}) {
    SCOPED_TRACE(Code == 3 ? "625 lines" : "525 lines");
    PatternAudio Audio;
    Audio.Budget = 30 * 2279 + 500;  // runs out during the flush
    const std::vector<uint8_t> Bytes = videoBytes(2296 * 120);
    const std::vector<MuxPicture> Pictures = {{1, static_cast<uint32_t>(Bytes.size()), 0, 0, 0}};
    const Collector C = runStream(Code, Audio, Pictures, Bytes);
    std::string Kinds;
    for (const Pack &P : C.Packs)
      Kinds += kindOf(P);
    const size_t FirstAudio = Code == 3 ? 24 : 23;
    std::string Want = "HHA" + std::string(FirstAudio - 3, 'V') + "A";
    for (int K = 1; K <= 12; ++K)
      Want += std::string(K % 10 == 0 ? 6 : 5, 'V') + "A";
    EXPECT_EQ(Kinds.substr(0, Want.size()), Want);
    for (size_t N = 0; N < C.Packs.size(); ++N) {
      const Pack &P = C.Packs[N];
      ASSERT_EQ(P.size(), 2324u);
      const uint64_t Scr = (uint64_t(P[4] & 0x0E) << 29) | (uint64_t(P[5]) << 22) | (uint64_t(P[6] & 0xFE) << 14) |
                           (uint64_t(P[7]) << 7) | (P[8] >> 1);
      EXPECT_EQ(Scr, 1200 * N) << N;
    }
    // Every audio pack after the headers begins a run.
    for (size_t N = 2; N < C.Packs.size(); ++N) {
      if (kindOf(C.Packs[N]) == 'A') {
        EXPECT_NE(std::find(C.RunStarts.begin(), C.RunStarts.end(), N), C.RunStarts.end()) << N;
      }
    }
    // The last pack carries the program end code at 2300 and a zero trailer.
    const Pack &Last = C.Packs.back();
    EXPECT_EQ(std::vector<uint8_t>(Last.begin() + 2300, Last.begin() + 2304), (std::vector<uint8_t>{0, 0, 1, 0xB9}));
    EXPECT_TRUE(std::all_of(Last.begin() + 2304, Last.end(), [](uint8_t B) { return B == 0; }));
    // All the video arrived, in order.
    std::vector<uint8_t> Video;
    for (const Pack &P : C.Packs)
      if (kindOf(P) == 'V') {
        const size_t Length = (P[16] << 8) | P[17];
        const size_t From = P[18] == 0x60 ? 30 : 28;
        Video.insert(Video.end(), P.begin() + From, P.begin() + 18 + Length);
      }
    EXPECT_EQ(Video, Bytes);
  }
}

// Walks the packets of every pack by their length fields: each packet
// begins with a start code, the walk ends exactly at the pack's end or at
// the zero tail of an audio pack, and no length claims a byte it lacks.
TEST(VcdMux, EveryPacketLengthMatchesItsBytes) {
  struct Case {
    const char *Name;
    size_t AudioBudget;
  };
  // 2275 bytes leave 4 bytes of room in the first audio pack: too little for
  // a padding packet; 2000 leave 279.
  const Case Cases[] = {{"four bytes short", 2275}, {"279 bytes short", 2000}, {"three packs and a bit", 3 * 2279 + 900}};
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Name);
    PatternAudio Audio;
    Audio.Budget = K.AudioBudget;
    const std::vector<uint8_t> Bytes = videoBytes(2296 * 40);
    const std::vector<MuxPicture> Pictures = {{1, static_cast<uint32_t>(Bytes.size()), 0, 0, 0}};
    const Collector C = runStream(3, Audio, Pictures, Bytes);
    size_t AudioBytes = 0;
    for (size_t N = 0; N < C.Packs.size(); ++N) {
      const Pack &P = C.Packs[N];
      size_t At = 12;
      while (At < 2324) {
        if (P[At] == 0 && std::all_of(P.begin() + At, P.end(), [](uint8_t B) { return B == 0; }))
          break;  // the zero tail
        ASSERT_TRUE(P[At] == 0 && P[At + 1] == 0 && P[At + 2] == 1) << "pack " << N << " at " << At;
        if (P[At + 3] == 0xB9) {
          At += 4;
          continue;
        }
        const size_t Length = (P[At + 4] << 8) | P[At + 5];
        if (P[At + 3] == 0xC0) {
          // The audio bytes the packet claims are exactly the pattern handed out.
          for (size_t I = 0; I < Length - 7; ++I)
            ASSERT_EQ(P[At + 13 + I], static_cast<uint8_t>((AudioBytes + I) * 7 + 1)) << "pack " << N;
          AudioBytes += Length - 7;
        }
        At += 6 + Length;
        ASSERT_LE(At, 2324u) << "pack " << N;
      }
    }
    EXPECT_EQ(AudioBytes, K.AudioBudget);
  }
}

TEST(VcdMux, PictureStampsAndSceneChanges) {
  // 525 lines: packs 3-22 and 24-28 are video, so the video packs before
  // pack 30 hold 2294 + 24 x 2296 = 57398 bytes.
  PatternAudio Audio;
  const std::vector<uint8_t> Bytes = videoBytes(70000);
  const std::vector<MuxPicture> Pictures = {
      {1, 3000, 2, 1, 0},        // I, starts in pack 3, a scene change
      {3, 500, 0, 1, 10},        // B scene change, starts in pack 4 at 3010
      {2, 54500, 5, 2, 0},       // P scene change, also in pack 4: neither stamped nor listed again
      {2, 12000, 8, 1, 500},     // P scene change at 58500: pack 30
  };
  const auto M = openMux(4, &Audio);
  Collector C;
  C.add(*M, M->writeHeaders());
  M->setBatch(Pictures.data(), Pictures.size(), Bytes.data(), Bytes.size());
  while (!M->batchDone())
    C.add(*M, M->packVideo());
  C.add(*M, M->flushVideo());
  ASSERT_GT(C.Packs.size(), 31u);

  // First video pack: PTS T0 + 2 x 3003, DTS T0 - 3003 (T0 = 24296).
  const uint8_t First[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x1C, 0x21, 0x80, 0x1B, 0x91, 0x00, 0x00, 0x01,
                           0xE0, 0x09, 0x02, 0x60, 0x2E, 0x31, 0x00, 0x01, 0xEC, 0xBD, 0x11, 0x00, 0x01, 0xA6, 0x5B};
  EXPECT_EQ(Pack(C.Packs[3].begin(), C.Packs[3].begin() + 30), Pack(std::begin(First), std::end(First)));
  // The B picture's pack: five 0xFF, then its PTS (prefix 0010): 24296 + 0.
  const uint8_t BHead[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x21, 0x00, 0x01, 0xBD, 0xD1};
  EXPECT_EQ(Pack(C.Packs[4].begin() + 18, C.Packs[4].begin() + 28), Pack(std::begin(BHead), std::end(BHead)));
  // Pack 30 carries the last P picture: PTS 24296 + 8 x 3003 = 48320 and DTS
  // T0 - D + 3 x D = 30302 (the second P started in pack 4 unstamped).
  const uint8_t PHead[] = {0x31, 0x00, 0x03, 0x79, 0x81, 0x11, 0x00, 0x01, 0xEC, 0xBD};
  ASSERT_EQ(kindOf(C.Packs[30]), 'V');
  EXPECT_EQ(Pack(C.Packs[30].begin() + 18, C.Packs[30].begin() + 28), Pack(std::begin(PHead), std::end(PHead)));

  std::vector<uint32_t> Listed;
  for (const auto &S : C.Scenes)
    Listed.insert(Listed.end(), S.begin(), S.end());
  EXPECT_EQ(Listed, (std::vector<uint32_t>{4, 5, 31}));
}

}  // namespace
