// The start-code count's twins against the byte-wise machine: random bytes
// dense with zeros and prefixes, codes split at every byte across appends
// and block edges, and real streams appended in two pieces split anywhere.
#include "recoder/decoder/start_code_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "recoder/decoder/bitstream.h"

namespace mvdec {
namespace {

using Bytes = std::vector<uint8_t>;
using ScanFn = void (*)(StartCodeScan &, const uint8_t *, uint32_t);

// The machine fed one byte at a time, with no shortcut.
StartCodeScan byteWise(StartCodeScan S, const uint8_t *P, size_t N) {
  for (size_t I = 0; I < N; ++I)
    stepStartCodeScan(S, P[I]);
  return S;
}

void expectSame(const StartCodeScan &Got, const StartCodeScan &Want, const std::string &Where) {
  EXPECT_EQ(Got.State, Want.State) << Where;
  EXPECT_EQ(Got.Pictures, Want.Pictures) << Where;
  EXPECT_EQ(Got.Ends, Want.Ends) << Where;
  EXPECT_EQ(Got.Sequences, Want.Sequences) << Where;
}

struct Twin {
  const char *Name;
  ScanFn Scan;
};

const Twin kTwins[] = {
    {"plain", scanStartCodes_c},
#if defined(__x86_64__)
    {"sse2", scanStartCodes_sse2},
#endif
    {"chosen", scanStartCodes},
};

// Bytes where zeros come with the given frequency (out of 256) and often
// form prefixes and the codes that count.
Bytes randomBytes(std::mt19937 &Rng, size_t N, unsigned ZeroIn256) {
  static const Bytes kPieces[] = {{0, 0, 1, 0}, {0, 0, 1, 0xB7}, {0, 0, 0, 1, 0}, {0, 0, 1, 0xB3}, {0, 0, 1}, {0, 0}};
  Bytes Out;
  while (Out.size() < N) {
    const unsigned R = Rng() & 255;
    if (R < ZeroIn256 / 4) {
      const Bytes &P = kPieces[Rng() % std::size(kPieces)];
      Out.insert(Out.end(), P.begin(), P.end());
    } else if (R < ZeroIn256) {
      Out.push_back(0);
    } else if (R < ZeroIn256 + 8) {
      Out.push_back(R & 1 ? 1 : 0xB7);
    } else {
      Out.push_back(uint8_t(Rng()));
    }
  }
  Out.resize(N);
  return Out;
}

TEST(StartCodeScan, TwinsMatchTheByteWiseMachineOnRandomBytes) {
  std::mt19937 Rng(33);
  for (const unsigned ZeroIn256 : {2u, 8u, 40u, 128u, 250u}) {
    for (int Round = 0; Round < 400; ++Round) {
      // Lengths around the block sizes, and now and then a long one.
      const size_t N = Round % 50 == 0 ? 4096 + Rng() % 512 : Rng() % 300;
      const size_t Offset = Rng() % 16;  // the scans must not care where the bytes lie
      Bytes Data = randomBytes(Rng, N + Offset, ZeroIn256);
      StartCodeScan Start;
      Start.State = int(Rng() % 4);
      Start.Pictures = Rng() % 3;
      const StartCodeScan Want = byteWise(Start, Data.data() + Offset, N);
      for (const Twin &T : kTwins) {
        StartCodeScan Got = Start;
        T.Scan(Got, Data.data() + Offset, uint32_t(N));
        expectSame(Got, Want, std::string(T.Name) + " zeros " + std::to_string(ZeroIn256) + " round " +
                                  std::to_string(Round));
      }
      if (HasFailure())
        return;
    }
  }
}

// Each code, split at every byte into two scans, at every place around
// the edges of the twin's blocks, among bytes with and without zeros.
TEST(StartCodeScan, CodesSplitAtEveryByteCountOnce) {
  struct Code {
    Bytes Seq;
    uint32_t Pictures, Ends, Sequences;
  };
  const Code kCodes[] = {
      {{0, 0, 1, 0}, 1, 0, 0},    {{0, 0, 1, 0xB7}, 2, 1, 0}, {{0, 0, 0, 0, 1, 0}, 1, 0, 0},
      {{0, 0, 1, 0xB3}, 0, 0, 1}, {{0, 0, 1, 0, 0, 1, 0}, 1, 0, 0}, {{0, 0, 0, 1, 0xB3}, 0, 0, 1},
  };
  for (const uint8_t Filler : {0x5A, 0xFF}) {
    for (const Code &C : kCodes) {
      for (size_t At = 0; At < 140; ++At) {
        Bytes Data(200, Filler);
        std::copy(C.Seq.begin(), C.Seq.end(), Data.begin() + At);
        std::vector<size_t> Splits = {0, 63, 64, 65, 128, Data.size()};
        for (size_t Split = At; Split <= At + C.Seq.size(); ++Split)
          Splits.push_back(Split);
        for (const size_t Split : Splits) {
          for (const Twin &T : kTwins) {
            StartCodeScan S;
            T.Scan(S, Data.data(), uint32_t(Split));
            T.Scan(S, Data.data() + Split, uint32_t(Data.size() - Split));
            StartCodeScan Want;
            Want.Pictures = C.Pictures;
            Want.Ends = C.Ends;
            Want.Sequences = C.Sequences;
            expectSame(S, Want, std::string(T.Name) + " code at " + std::to_string(At) + " split at " +
                                    std::to_string(Split));
          }
        }
        if (HasFailure())
          return;
      }
    }
  }
}

Bytes readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Real streams appended to the buffer in two counted pieces, split at
// every byte: the counts are those of one byte-wise pass.
TEST(StartCodeScan, RealStreamsAppendedInTwoPiecesCountAsOne) {
  for (const char *Name : {"m2_interlaced_64x48.bin", "m1_64x48.bin", "m2_fields_dualprime_64x64.bin"}) {
    const Bytes Stream = readFile(std::string(TAVISK_SOURCE_DIR) + "/recoder/decoder/tests/corpus/" + Name);
    ASSERT_GT(Stream.size(), 500u) << Name;
    const StartCodeScan Want = byteWise(StartCodeScan(), Stream.data(), Stream.size());
    ASSERT_GT(Want.Pictures, 0u) << Name << " holds pictures";
    const uint32_t Size = uint32_t(Stream.size());
    Bitstream B;
    ASSERT_EQ(B.allocate(Size + Bitstream::kPadBytes), Size + Bitstream::kPadBytes);
    for (uint32_t Split = 0; Split <= Size; ++Split) {
      B.reset();
      ASSERT_EQ(B.appendCounted(Stream.data(), Split), Split);
      ASSERT_EQ(B.appendCounted(Stream.data() + Split, Size - Split), Size - Split);
      const std::string Where = std::string(Name) + " split at " + std::to_string(Split);
      EXPECT_EQ(B.scanState(), Want.State) << Where;
      EXPECT_EQ(B.pendingPictures(), Want.Pictures) << Where;
      EXPECT_EQ(B.totalPictures(), Want.Pictures) << Where;
      EXPECT_EQ(B.sequenceEnds(), Want.Ends) << Where;
      if (HasFailure())
        return;
    }
    EXPECT_TRUE(std::equal(Stream.begin(), Stream.end(), B.begin())) << Name << " copied unchanged";
  }
}

}  // namespace
}  // namespace mvdec
