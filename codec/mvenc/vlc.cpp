// Element coders of the macroblock layer (variable-length codes of annex B).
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

void putCoefficient(BitWriter &W, int Run, int Level, bool First, bool Mpeg1) {
  int A = std::abs(Level);
  if (First && Run == 0 && A == 1) {
    W.putBits(Level < 0 ? 3 : 2, 2);
    return;
  }
  if (Run < 32 && A <= 40) {
    const mpeg12::VlcCode &C = kDctLookup.Code[Run][A];
    if (C.Length) {
      W.putBits((uint32_t(C.Code) << 1) | (Level < 0 ? 1u : 0u), C.Length + 1);
      return;
    }
  }
  W.putBits(mpeg12::kDctEscape.Code, mpeg12::kDctEscape.Length);
  W.putBits(uint32_t(Run), 6);
  if (!Mpeg1) {
    W.putBits(uint32_t(Level) & 0xFFF, 12);
    return;
  }
  if (Level >= -127 && Level <= 127) {
    W.putBits(uint32_t(Level) & 0xFF, 8);
  } else if (Level >= 128) {
    W.putBits(0, 8);
    W.putBits(uint32_t(Level > 255 ? 255 : Level), 8);
  } else {
    W.putBits(0x80, 8);
    W.putBits(uint32_t(Level < -255 ? -255 : Level) & 0xFF, 8);
  }
}

void putEndOfBlock(BitWriter &W) { W.putBits(mpeg12::kEndOfBlockZero.Code, mpeg12::kEndOfBlockZero.Length); }

}  // namespace mvenc
