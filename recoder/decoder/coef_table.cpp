#include "recoder/decoder/coef_table.h"

#include <mutex>

#include "recoder/decoder/vlc.h"

namespace mvdec {

namespace {

struct SignedTables {
  SignedDctEntry Entry[2][2][1 << kSignedDctBits];  // [table][intra][next bits]
};

// The code at the start of the Bits-bit window Index, from the shared
// tables: a medium code of up to ten bits is resolved, a longer one stays a
// marker.
DctEntry codeAt(const DctTable &T, uint32_t Index) {
  constexpr int Bits = kSignedDctBits;
  const DctEntry &E = T.Short[Index >> (Bits - 8)];
  if (E.Run != kDctMedium)
    return E;
  // Medium codes are looked up by their bits 6 to 11; those of ten bits and
  // less do not depend on bit 11.
  const DctEntry &M = T.Medium[(Index << (12 - Bits)) & 63];
  if (M.Run >= kDctEob || M.Length > Bits - 1)
    return E;
  return M;
}

void build(SignedTables &T) {
  const VlcTables &V = vlcTables();
  constexpr int Bits = kSignedDctBits;
  for (int Table = 0; Table < 2; ++Table)
    for (int Intra = 0; Intra < 2; ++Intra)
      for (uint32_t Index = 0; Index < (1u << Bits); ++Index) {
        const DctEntry E = codeAt(V.Dct[Table], Index);
        SignedDctEntry &Out = T.Entry[Table][Intra][Index];
        if (E.Run >= kDctEob) {
          Out = SignedDctEntry{E.Length, E.Run, E.Level, 0};
          continue;
        }
        // The sign bit is the one after the code's Length bits.
        const int SignBit = static_cast<int>((Index >> (Bits - 1 - E.Length)) & 1);
        const int Level = Intra ? E.Level : 2 * E.Level + 1;
        Out = SignedDctEntry{static_cast<uint8_t>(E.Length + 1), E.Run, static_cast<uint8_t>(Level),
                             static_cast<int8_t>(-SignBit)};
      }
}

}  // namespace

const SignedDctEntry *signedDctTable(int Table, bool Intra) {
  static SignedTables Tables;
  static std::once_flag Once;
  std::call_once(Once, [] { build(Tables); });
  return Tables.Entry[Table & 1][Intra ? 1 : 0];
}

}  // namespace mvdec
