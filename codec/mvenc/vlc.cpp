// Element coders of the macroblock layer (variable-length codes of annex B).
#include <bit>
#include <cstdlib>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

namespace {
// Run/level lookup of table B.14, built once from the shared table: runs 0-31,
// levels 1-40; length 0 means the pair needs an escape.
struct DctLookup {
  mpeg12::VlcCode Code[32][41];
};
}  // namespace

static DctLookup buildDctLookup() {
  DctLookup Table{};
  for (const mpeg12::RunLevelCode &E : mpeg12::kDctTableZero)
    Table.Code[E.Run][E.Level] = {E.Code, E.Length};
  return Table;
}

// Built at load, not on first use: the coefficient coder is the hottest
// caller, and a once-guard there costs a thread-local look-up per level.
static const DctLookup kDctLookup = buildDctLookup();

namespace {
// The same pairs with their sign bit, indexed by run and signed level, for
// the block writer: one load gives a pair's whole code. An entry is
// (code << 5) | length, 0 where the pair needs an escape; rows run to 63,
// every run a block can hold, so the run needs no test of its own.
constexpr int kPairLevelLimit = 40;
struct PairLookup {
  uint32_t Code[64][2 * kPairLevelLimit + 1];
};
}  // namespace

static PairLookup buildPairLookup() {
  PairLookup Table{};
  for (const mpeg12::RunLevelCode &E : mpeg12::kDctTableZero) {
    const uint32_t Length = E.Length + 1u, Code = uint32_t(E.Code) << 1;
    Table.Code[E.Run][kPairLevelLimit + E.Level] = Code << 5 | Length;
    Table.Code[E.Run][kPairLevelLimit - E.Level] = (Code | 1) << 5 | Length;
  }
  return Table;
}

static const PairLookup kPairLookup = buildPairLookup();

void putMbAddressIncrement(BitWriter &W, int Increment) {
  while (Increment > 33) {
    W.putBits(mpeg12::kMbAddressEscape.Code, mpeg12::kMbAddressEscape.Length);
    Increment -= 33;
  }
  const mpeg12::VlcCode &C = mpeg12::kMbAddressIncrement[Increment - 1];
  W.putBits(C.Code, C.Length);
}

void putMotionVector(BitWriter &W, int Delta, int FCode) {
  if (Delta == 0) {
    W.putBits(1, 1);
    return;
  }
  int F = 1 << (FCode - 1);
  if (Delta >= 16 * F)
    Delta -= 32 * F;
  else if (Delta < -16 * F)
    Delta += 32 * F;
  int A = std::abs(Delta);
  int R = (A - 1) % F;
  int MotionCode = (A - 1 - R) / F + 1;
  const mpeg12::VlcCode &C = mpeg12::kMotionCode[MotionCode];
  W.putBits((uint32_t(C.Code) << 1) | (Delta < 0 ? 1u : 0u), C.Length + 1);
  if (F > 1)
    W.putBits(uint32_t(R), FCode - 1);
}

void putDcDifferential(BitWriter &W, int Diff, bool Chroma) {
  int A = std::abs(Diff), Size = 0;
  while (A >> Size)
    ++Size;
  const mpeg12::VlcCode &C = (Chroma ? mpeg12::kDcSizeChroma : mpeg12::kDcSizeLuma)[Size];
  W.putBits(C.Code, C.Length);
  if (Size > 0) {
    if (Diff < 0)
      Diff += (1 << Size) - 1;
    W.putBits(uint32_t(Diff), Size);
  }
}

// The code of one run/level pair, handed to Put(value, bits) in pieces of at
// most 24 bits: one writer for single pairs, one for whole blocks.
template <typename Put> static inline void coefficientCode(Put &&put, int Run, int Level, bool First, bool Mpeg1) {
  int A = std::abs(Level);
  if (First && Run == 0 && A == 1) {
    put(Level < 0 ? 3u : 2u, 2);
    return;
  }
  if (Run < 32 && A <= 40) {
    const mpeg12::VlcCode &C = kDctLookup.Code[Run][A];
    if (C.Length) {
      put((uint32_t(C.Code) << 1) | (Level < 0 ? 1u : 0u), C.Length + 1);
      return;
    }
  }
  put(mpeg12::kDctEscape.Code, mpeg12::kDctEscape.Length);
  put(uint32_t(Run), 6);
  if (!Mpeg1) {
    put(uint32_t(Level) & 0xFFF, 12);
    return;
  }
  if (Level >= -127 && Level <= 127) {
    put(uint32_t(Level) & 0xFF, 8);
  } else if (Level >= 128) {
    put(0, 8);
    put(uint32_t(Level > 255 ? 255 : Level), 8);
  } else {
    put(0x80, 8);
    put(uint32_t(Level < -255 ? -255 : Level) & 0xFF, 8);
  }
}

void putCoefficient(BitWriter &W, int Run, int Level, bool First, bool Mpeg1) {
  coefficientCode([&W](uint32_t Value, int N) { W.putBits(Value, N); }, Run, Level, First, Mpeg1);
}

void putBlockLevels(BitWriter &W, const int16_t *Levels, const uint8_t *Scan, uint64_t Mask, int Start, bool Mpeg1) {
  // The block's codes go straight to the output, 32 bits at a time.
  BitWriter::Run Out = W.open();
  auto put = [&Out](uint32_t Value, int N) { Out.put(Value, N); };
  int Next = Start;  // the scan position after the last level written
  // Only a block's first coefficient has the short code of +-1; settling it
  // here keeps that test out of the loop.
  if (Mask & 1) {
    const int Level = Levels[Scan[0]];
    coefficientCode(put, 0, Level, true, Mpeg1);
    Next = 1;
    Mask &= Mask - 1;
  }
  for (; Mask; Mask &= Mask - 1) {
    const int K = std::countr_zero(Mask);
    const int Run = K - Next;
    const int Level = Levels[Scan[K]];
    Next = K + 1;
    const unsigned Column = unsigned(Level + kPairLevelLimit);
    const uint32_t Entry = Column <= 2 * kPairLevelLimit ? kPairLookup.Code[Run][Column] : 0;
    if (Entry) [[likely]] {
      put(Entry >> 5, int(Entry & 31));
      continue;
    }
    coefficientCode(put, Run, Level, false, Mpeg1);
  }
  put(mpeg12::kEndOfBlockZero.Code, mpeg12::kEndOfBlockZero.Length);
  W.close(Out);
}

void putEndOfBlock(BitWriter &W) { W.putBits(mpeg12::kEndOfBlockZero.Code, mpeg12::kEndOfBlockZero.Length); }

}  // namespace mvenc
