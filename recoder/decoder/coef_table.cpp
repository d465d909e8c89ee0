#include "recoder/decoder/coef_table.h"

#include <mutex>

#include "recoder/decoder/vlc.h"

namespace mvdec {

namespace {

struct SignedTables {
  SignedDctEntry Entry[2][512];
};

void build(SignedTables &T) {
  const VlcTables &V = vlcTables();
  for (int Table = 0; Table < 2; ++Table)
    for (uint32_t Index = 0; Index < 512; ++Index) {
      const DctEntry &E = V.Dct[Table].Short[Index >> 1];
      SignedDctEntry &Out = T.Entry[Table][Index];
      if (E.Run >= kDctEob) {
        Out = SignedDctEntry{E.Run, E.Level, E.Length, 0};
        continue;
      }
      // The sign bit is the one after the code's Length bits.
      const int SignBit = static_cast<int>((Index >> (8 - E.Length)) & 1);
      Out = SignedDctEntry{E.Run, E.Level, static_cast<uint8_t>(E.Length + 1), static_cast<int8_t>(-SignBit)};
    }
}

}  // namespace

const SignedDctEntry *signedDctTable(int Table) {
  static SignedTables Tables;
  static std::once_flag Once;
  std::call_once(Once, [] { build(Tables); });
  return Tables.Entry[Table & 1];
}

}  // namespace mvdec
