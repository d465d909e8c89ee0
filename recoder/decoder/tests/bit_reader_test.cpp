// The slice reader against a bit-at-a-time reading of the same bytes: every
// read of 1 to 32 bits, from every starting bit, on data of every length
// around its refill sizes, including reads that run past the end (zeros).
#include "recoder/decoder/bit_cursor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mvdec {
namespace {

uint32_t referenceBits(const std::vector<uint8_t> &Data, size_t Pos, int N) {
  uint32_t V = 0;
  for (int I = 0; I < N; ++I, ++Pos) {
    size_t Byte = Pos / 8;
    uint32_t Bit = Byte < Data.size() ? (Data[Byte] >> (7 - Pos % 8)) & 1u : 0u;
    V = (V << 1) | Bit;
  }
  return V;
}

// How reads are topped up: refill() before each, refillBelow(MaxWidth)
// before each, or refillFull() before the first and then after as many
// reads of MaxWidth bits as a full buffer holds (and, now and then, before
// the next read whatever the count, as after a longer code).
enum class Refill { Always, Below, Full };

// Reads of 1 to MaxWidth bits, topped up as Mode says.
void readAllAsBitByBit(int MaxWidth, Refill Mode) {
  std::mt19937 Rng(20261216);
  std::uniform_int_distribution<int> Byte(0, 255), Width(1, MaxWidth), Restart(0, 9);
  const int FullReads = (SliceReader::kFullBits - MaxWidth) / MaxWidth + 1;
  for (size_t Size = 0; Size <= 40; ++Size) {
    // The data sits at the end of a larger block whose bytes after it are
    // not zero, so a load past the end would show.
    std::vector<uint8_t> Block(Size + 16, 0xA5);
    std::vector<uint8_t> Data(Size);
    for (size_t I = 0; I < Size; ++I)
      Block[I] = Data[I] = static_cast<uint8_t>(Byte(Rng));
    for (int Start = 0; Start < 8; ++Start) {
      SliceReader R;
      R.load(Block.data(), Block.data() + Size, Start);
      size_t Pos = static_cast<size_t>(Start);
      int Reads = 0;
      while (Pos < Size * 8 + 64) {
        int N = Width(Rng);
        if (Mode == Refill::Below) {
          R.refillBelow(MaxWidth);
        } else if (Mode == Refill::Always) {
          R.refill();
        } else if (--Reads < 0 || Restart(Rng) == 0) {
          R.refillFull();
          Reads = FullReads - 1;
        }
        ASSERT_EQ(R.get(N), referenceBits(Data, Pos, N)) << "size " << Size << " bit " << Pos << " width " << N;
        Pos += static_cast<size_t>(N);
        ASSERT_EQ(R.bitPosition(), Pos);
        ASSERT_EQ(R.pastEnd(), Pos > Size * 8);
      }
    }
  }
}

TEST(SliceReader, ReadsAsBitByBitAndZerosPastTheEnd) { readAllAsBitByBit(32, Refill::Always); }

// The coefficient loop's reads: short ones, with a refill only when fewer
// bits than the widest are left, whatever bits a partial refill left behind.
TEST(SliceReader, ShortReadsRefilledOnlyWhenLowReadAsBitByBit) {
  for (int MaxWidth : {1, 7, 11, 17, 25, 32}) {
    SCOPED_TRACE(MaxWidth);
    readAllAsBitByBit(MaxWidth, Refill::Below);
  }
}

// The same short reads, topped up to full after a fixed number of them.
TEST(SliceReader, ShortReadsRefilledFullAfterAFixedCountReadAsBitByBit) {
  for (int MaxWidth : {1, 2, 9, 11, 17, 25, 28}) {
    SCOPED_TRACE(MaxWidth);
    readAllAsBitByBit(MaxWidth, Refill::Full);
  }
}

TEST(SliceReader, StoresItsPositionAsACursorClampedToTheEnd) {
  std::vector<uint8_t> Data(20, 0xFF);
  SliceReader R;
  R.load(Data.data(), Data.data() + Data.size(), 3);
  R.refill();
  R.skip(30);
  const uint8_t *Cur;
  int Bit;
  R.store(Cur, Bit);
  EXPECT_EQ(Cur, Data.data() + 4);
  EXPECT_EQ(Bit, 1);
  for (int I = 0; I < 6; ++I) {
    R.refill();
    R.skip(30);
  }
  R.store(Cur, Bit);
  EXPECT_EQ(Cur, Data.data() + Data.size());
  EXPECT_EQ(Bit, 0);
}

}  // namespace
}  // namespace mvdec
