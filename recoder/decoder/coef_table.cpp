#include "recoder/decoder/coef_table.h"

#include <mutex>

#include "recoder/decoder/vlc.h"

namespace mvdec {

namespace {

struct SignedTables {
  SignedDctEntry Entry[2][2][1 << kSignedDctBits];  // [table][intra][next bits]
  // [table][intra][medium entries, then long ones]
  SignedDctEntry Longer[2][2][(1 << kSignedMediumBits) + (1 << kSignedLongBits)];
};
constexpr int kLongOffset = 1 << kSignedMediumBits;

// E in the signed form, for a lookup index whose lowest bit is bit Last of
// the window (bit 0 first): the sign is window bit E.Length, the index's bit
// Last - E.Length.
SignedDctEntry withSign(const DctEntry &E, uint32_t Index, int Last, bool Intra) {
  if (E.Run >= kDctEob)
    return SignedDctEntry{E.Length, E.Run, E.Level, 0};
  const int SignBit = static_cast<int>((Index >> (Last - E.Length)) & 1);
  const int Level = Intra ? E.Level : 2 * E.Level + 1;
  return SignedDctEntry{static_cast<uint8_t>(E.Length + 1), E.Run, static_cast<uint8_t>(Level),
                        static_cast<int8_t>(-SignBit)};
}

// The code at the start of the Bits-bit window Index, from the shared
// tables: a medium code that fits the window with its sign is resolved, a
// longer one stays a marker.
DctEntry codeAt(const DctTable &T, uint32_t Index) {
  constexpr int Bits = kSignedDctBits;
  static_assert(Bits >= 9 && Bits <= 12, "the short codes and their signs fit the window");
  const DctEntry &E = T.Short[Index >> (Bits - 8)];
  if (E.Run != kDctMedium)
    return E;
  // Medium codes are looked up by their bits 6 to 11; those that fit the
  // window do not depend on the bits after it.
  const DctEntry &M = T.Medium[(Index << (12 - Bits)) & 63];
  if (M.Run >= kDctEob || M.Length > Bits - 1)
    return E;
  return M;
}

void build(SignedTables &T) {
  const VlcTables &V = vlcTables();
  constexpr int Bits = kSignedDctBits;
  for (int Table = 0; Table < 2; ++Table)
    for (int Intra = 0; Intra < 2; ++Intra) {
      for (uint32_t Index = 0; Index < (1u << Bits); ++Index)
        T.Entry[Table][Intra][Index] = withSign(codeAt(V.Dct[Table], Index), Index, Bits - 1, Intra);
      // Medium entries are found by window bits 6 to 11, long ones by bits
      // 8 to 15; the tables here take the sign bit after them as well.
      for (uint32_t Index = 0; Index < (1u << kSignedMediumBits); ++Index)
        T.Longer[Table][Intra][Index] = withSign(V.Dct[Table].Medium[Index >> 1], Index, 12, Intra);
      for (uint32_t Index = 0; Index < (1u << kSignedLongBits); ++Index)
        T.Longer[Table][Intra][kLongOffset + Index] = withSign(V.Dct[Table].Long[Index >> 1], Index, 16, Intra);
    }
}

}  // namespace

static const SignedTables &tables() {
  static SignedTables Tables;
  static std::once_flag Once;
  std::call_once(Once, [] { build(Tables); });
  return Tables;
}

const SignedDctEntry *signedDctTable(int Table, bool Intra) { return tables().Entry[Table & 1][Intra ? 1 : 0]; }
const SignedDctEntry *signedMediumTable(int Table, bool Intra) { return tables().Longer[Table & 1][Intra ? 1 : 0]; }
const SignedDctEntry *signedLongTable(int Table, bool Intra) {
  return tables().Longer[Table & 1][Intra ? 1 : 0] + kLongOffset;
}

}  // namespace mvdec
