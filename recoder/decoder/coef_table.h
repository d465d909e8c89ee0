// The coefficient codes of up to ten bits together with the sign bit after
// them, looked up by the next eleven bits: the common coefficient (all but
// a few in a hundred) comes out of one load as the bits to step over, run,
// the factor its weight multiplies and its sign. The ten-bit codes are
// about two in five of the longer ones at high rates; a window of nine bits
// (2 KiB against these 8 KiB) sent them to a second lookup, behind a
// mispredicted branch each, which cost more than the bigger table's
// first-level cache misses.
#pragma once

#include <cstdint>

namespace mvdec {

constexpr int kSignedDctBits = 11;

struct SignedDctEntry {
  uint8_t Length;  // code and sign bit; for a marker, as the short table has it
  uint8_t Run;     // 0-63, or a marker of vlc.h (kDctEob, kDctMedium, ...), all at least 64;
                   // kDctMedium and kDctLong stand for every code longer than the window takes
  uint8_t Level;   // an intra block's magnitude, or twice a non-intra one's plus one
  int8_t Sign;     // 0, or -1 for a negative level
};

// Built from the shared tables on first use: coefficient table zero or one,
// with the levels of intra or of non-intra blocks.
const SignedDctEntry *signedDctTable(int Table, bool Intra);

// The longer codes with their signs, in the same form. Where the first
// table gives kDctMedium: a code of up to twelve bits that its window does
// not take, looked up by bits 6 to 12 of the next bits (seven bits). Where
// it gives kDctLong: a code of 13 to 16 bits, by bits 8 to 16 (nine bits).
// Run kDctInvalid where no code starts. The long table follows the medium
// one directly, so that one index into the medium table reaches either: a
// decoder picks its entry without a branch.
constexpr int kSignedMediumBits = 7;
constexpr int kSignedLongBits = 9;
const SignedDctEntry *signedMediumTable(int Table, bool Intra);
const SignedDctEntry *signedLongTable(int Table, bool Intra);  // signedMediumTable + (1 << kSignedMediumBits)

}  // namespace mvdec
