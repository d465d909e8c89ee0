// The shared tables are typed in by hand; these checks catch a mistyped code
// (a code that is a prefix of another, a wrong length, a hole in a scan).
#include "codec/common/mpeg12_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace mpeg12;

namespace {

// Writes the code from its highest bit down and keeps leading zeros, which the number alone loses:
// Code 3 with Length 4 gives "0011".
std::string bits(uint32_t Code, int Length) {
  std::string S;
  for (int I = Length - 1; I >= 0; --I)
    S += ((Code >> I) & 1) ? '1' : '0';
  return S;
}

// True when no code is a prefix of another and the code space is not
// oversubscribed (Kraft sum <= 1).
bool isPrefixFree(const std::vector<std::string> &Codes, double *Kraft = nullptr) {
  double Sum = 0;
  for (size_t I = 0; I < Codes.size(); ++I) {
    // A code of L bits claims 1/2^L of all bit patterns. These are powers of two, so the sum is
    // exact in a double at the code lengths used here and can be compared with 1.0.
    Sum += 1.0 / double(1ull << Codes[I].size());
    // A shorter Codes[J] cannot compare equal, and two identical codes count as prefixes of each
    // other. On this early return *Kraft is left unwritten.
    for (size_t J = 0; J < Codes.size(); ++J)
      if (I != J && Codes[J].compare(0, Codes[I].size(), Codes[I]) == 0)
        return false;
  }
  if (Kraft)
    *Kraft = Sum;
  return Sum <= 1.0;
}

std::vector<std::string> dctCodes(const RunLevelCode *Table, VlcCode Eob) {
  std::vector<std::string> Codes;
  for (int I = 0; I < kRunLevelCount; ++I)
    Codes.push_back(bits(Table[I].Code, Table[I].Length) + "s");
  // End of block and escape have no sign bit after them, so they go in without the "s".
  Codes.push_back(bits(Eob.Code, Eob.Length));
  Codes.push_back(bits(kDctEscape.Code, kDctEscape.Length));
  return Codes;
}

}  // namespace

TEST(Mpeg12Tables, ScansArePermutations) {
  for (const uint8_t *Scan : {kZigzagScan, kAlternateScan}) {
    std::set<int> Seen(Scan, Scan + 64);
    // Duplicates would shrink the set. The values are unsigned, so 64 different ones with a
    // maximum of 63 can only be 0 to 63.
    EXPECT_EQ(Seen.size(), 64u);
    EXPECT_EQ(*Seen.rbegin(), 63);
  }
  // Spot values that distinguish the two scans from a transposed copy.
  EXPECT_EQ(kZigzagScan[2], 8);
  // Index 8 is row 1, column 0, and index 1 is row 0, column 1. A transposed alternate scan would
  // swap the values at positions 1 and 4.
  EXPECT_EQ(kAlternateScan[1], 8);
  EXPECT_EQ(kAlternateScan[4], 1);
  EXPECT_EQ(kZigzagScan[63], 63);
}

TEST(Mpeg12Tables, DctTablesArePrefixFreeAndCoverTheSameEntries) {
  // With the sign bit ("s" never matches a 0/1 prefix, so treat it as a
  // symbol of its own), every code must be distinguishable.
  EXPECT_TRUE(isPrefixFree(dctCodes(kDctTableZero, kEndOfBlockZero)));
  EXPECT_TRUE(isPrefixFree(dctCodes(kDctTableOne, kEndOfBlockOne)));
  for (int I = 0; I < kRunLevelCount; ++I) {
    EXPECT_EQ(kDctTableZero[I].Run, kDctTableOne[I].Run) << I;
    EXPECT_EQ(kDctTableZero[I].Level, kDctTableOne[I].Level) << I;
    // The two tables share their long codes. A pair with a short code in either table is skipped,
    // such as index 14 (run 0 level 15), which has 8 bits in table one.
    if (kDctTableZero[I].Length >= 12 && kDctTableOne[I].Length >= 12) {
      EXPECT_EQ(kDctTableZero[I].Code, kDctTableOne[I].Code) << I;
    }
  }
  // The loop above has matched the run and level of both tables entry by entry, so looking for
  // repeated pairs in table zero covers table one too.
  std::set<std::pair<int, int>> Pairs;
  for (int I = 0; I < kRunLevelCount; ++I)
    Pairs.insert({kDctTableZero[I].Run, kDctTableZero[I].Level});
  EXPECT_EQ(Pairs.size(), size_t(kRunLevelCount));
}

// Mind the index base when adding a case: the address increments start at 1, so increment 33 is
// entry 32, while the other lists are indexed by the value itself.
TEST(Mpeg12Tables, KnownCodeStrings) {
  struct Case {
    const char *What;
    VlcCode Code;
    const char *Bits;
  } Cases[] = {
      {"dc luma 0", kDcSizeLuma[0], "100"},
      {"dc luma 11", kDcSizeLuma[11], "111111111"},
      {"dc chroma 11", kDcSizeChroma[11], "1111111111"},
      {"mba 33", kMbAddressIncrement[32], "00000011000"},
      {"mba 8", kMbAddressIncrement[7], "0000111"},
      {"mba escape", kMbAddressEscape, "00000001000"},
      {"cbp 60", kCodedBlockPattern[60], "111"},
      {"cbp 0", kCodedBlockPattern[0], "000000001"},
      {"cbp 27", kCodedBlockPattern[27], "000000011"},
      {"motion 16", kMotionCode[16], "0000001100"},
      {"motion 4", kMotionCode[4], "000011"},
      {"eob one", kEndOfBlockOne, "0110"},
  };
  // Comparing strings checks value and length together: "011" and "0011" are the same number but
  // different codes.
  for (const Case &C : Cases)
    EXPECT_EQ(bits(C.Code.Code, C.Code.Length), C.Bits) << C.What;
  // These two indices rely on the order of the list, by run and then by level.
  EXPECT_EQ(bits(kDctTableZero[40].Code, kDctTableZero[40].Length), "011");      // run 1 level 1
  EXPECT_EQ(bits(kDctTableOne[14].Code, kDctTableOne[14].Length), "11111111");  // run 0 level 15
}

TEST(Mpeg12Tables, SmallVlcTablesArePrefixFreeAndComplete) {
  auto Strings = [](const VlcCode *T, int N) {
    std::vector<std::string> S;
    for (int I = 0; I < N; ++I)
      S.push_back(bits(T[I].Code, T[I].Length));
    return S;
  };
  double Kraft = 0;
  EXPECT_TRUE(isPrefixFree(Strings(kDcSizeLuma, 12), &Kraft));
  // A sum of exactly 1 means that no bit pattern is left without a code.
  EXPECT_DOUBLE_EQ(Kraft, 1.0);
  EXPECT_TRUE(isPrefixFree(Strings(kDcSizeChroma, 12), &Kraft));
  EXPECT_DOUBLE_EQ(Kraft, 1.0);
  EXPECT_TRUE(isPrefixFree(Strings(kCodedBlockPattern, 64), &Kraft));
  EXPECT_DOUBLE_EQ(Kraft, 1.0 - 1.0 / 512);  // 000000000 is forbidden
  EXPECT_TRUE(isPrefixFree(Strings(kMotionCode, 17)));
  // Escape and stuffing join the 33 increments because build() puts them all in the one MbAddress
  // table, where an overlap would overwrite entries.
  auto Mba = Strings(kMbAddressIncrement, 33);
  Mba.push_back(bits(kMbAddressEscape.Code, kMbAddressEscape.Length));
  Mba.push_back(bits(kMbStuffing.Code, kMbStuffing.Length));
  EXPECT_TRUE(isPrefixFree(Mba));
  // The counts 2, 7 and 11 are those build() passes to fillType, so a change in list size has to
  // be made in both places.
  for (auto [T, N] : {std::pair{kMbTypeI, 2}, std::pair{kMbTypeP, 7}, std::pair{kMbTypeB, 11}}) {
    std::vector<std::string> S;
    std::set<int> Flags;
    for (int I = 0; I < N; ++I) {
      S.push_back(bits(T[I].Code, T[I].Length));
      Flags.insert(T[I].Flags);
    }
    EXPECT_TRUE(isPrefixFree(S));
    // Two codes with the same flags would make the set smaller than N.
    EXPECT_EQ(Flags.size(), size_t(N));
  }
}

TEST(Mpeg12Tables, NonLinearScaleIsIncreasing) {
  // Entry 0 is left out of the order check, which starts at index 1.
  EXPECT_TRUE(std::is_sorted(kNonLinearQuantiserScale + 1, kNonLinearQuantiserScale + 32));
  EXPECT_EQ(kNonLinearQuantiserScale[1], 1);
  EXPECT_EQ(kNonLinearQuantiserScale[9], 10);
  EXPECT_EQ(kNonLinearQuantiserScale[31], 112);
}
