/*
 * Expands the MPEG-1/2 code lists into lookup arrays, so that a fixed number of peeked bits is
 * itself the index of the decoded entry. vlcTables() runs build() on the first call; build()
 * copies each code to every index that begins with it through fill(), and leaves coefficient codes
 * to buildDct(), where placeDct() picks one of three arrays by the leading bits. Clearing has to
 * precede filling, because what no code overwrites must keep its no-code mark.
 */
#include "codec/common/mpeg12_vlc.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "codec/common/mpeg12_tables.h"

namespace mpeg12::vlc {

// Fills every index of an N-bit table whose top bits are the code.
template <class Entry>
static void fill(Entry *Table, int IndexBits, uint32_t Code, int Length, Entry Value) {
  if (Length > IndexBits)
    std::abort();  // the shared tables changed shape: caught by the unit tests
  // A code shorter than the index leaves Free low bits that may take any value, so it gets 2^Free
  // entries. The 7-bit code 0000111 in an 11-bit table has Free 4 and First 7 << 4 = 112, and
  // fills entries 112 to 127.
  int Free = IndexBits - Length;
  uint32_t First = Code << Free;
  for (uint32_t I = 0; I < (1u << Free); ++I)
    Table[First + I] = Value;
}

static uint8_t internalFlags(uint8_t Shared) {
  uint8_t F = 0;
  if (Shared & MbIntra) F |= MB_INTRA;
  if (Shared & MbPattern) F |= MB_PATTERN;
  if (Shared & MbMotionBackward) F |= MB_BACKWARD;
  if (Shared & MbMotionForward) F |= MB_FORWARD;
  if (Shared & MbQuant) F |= MB_QUANT;
  return F;
}

static void placeDct(DctTable &T, uint32_t Code, int Length, DctEntry E) {
  // Holds the whole code length even in Medium and Long, where the index leaves out leading bits.
  E.Length = static_cast<uint8_t>(Length);
  if (Length <= 8) {
    fill(T.Short, 8, Code, Length, E);
    return;
  }
  uint32_t Top8 = Code >> (Length - 8);
  if (Top8 >= 1 && Top8 <= 3 && Length <= 12) {
    // Top8 of 1 to 3 means the first six bits are zero, so they can be dropped. The 10-bit code
    // 0000001000 has Top8 2, keeps its low four bits, 8, and fills Medium entries 32 to 35.
    fill(T.Medium, 6, Code & ((1u << (Length - 6)) - 1), Length - 6, E);
    return;
  }
  if (Top8 == 0 && Length <= 16) {
    fill(T.Long, 8, Code & ((1u << (Length - 8)) - 1), Length - 8, E);
    return;
  }
  std::abort();
}

static void buildDct(DctTable &T, const RunLevelCode *Codes, VlcCode Eob) {
  const DctEntry Invalid{kDctInvalid, 0, 0};
  for (auto &E : T.Short) E = Invalid;
  for (auto &E : T.Medium) E = Invalid;
  for (auto &E : T.Long) E = Invalid;
  // Codes whose first 8 bits are 1-3 or 0 continue in the other parts.
  T.Short[0] = DctEntry{kDctLong, 0, 0};
  // Length stays 0 in these markers, since only the second lookup can tell how long the code is.
  for (uint32_t I = 1; I < 4; ++I)
    T.Short[I] = DctEntry{kDctMedium, 0, 0};
  for (int I = 0; I < kRunLevelCount; ++I)
    placeDct(T, Codes[I].Code, Codes[I].Length, DctEntry{Codes[I].Run, Codes[I].Level, 0});
  placeDct(T, Eob.Code, Eob.Length, DctEntry{kDctEob, 0, 0});
  // Two constants share this name: mpeg12::kDctEscape is the code itself, vlc::kDctEscape the
  // marker stored as Run. Unqualified, it would mean the marker here.
  placeDct(T, mpeg12::kDctEscape.Code, mpeg12::kDctEscape.Length, DctEntry{vlc::kDctEscape, 0, 0});
}

static void build(VlcTables &T) {
  for (auto &E : T.MbAddress) E = VlcEntry{0, 0};
  for (int I = 0; I < 33; ++I)
    fill(T.MbAddress, 11, kMbAddressIncrement[I].Code, kMbAddressIncrement[I].Length,
         VlcEntry{static_cast<int8_t>(I + 1), kMbAddressIncrement[I].Length});
  fill(T.MbAddress, 11, kMbAddressEscape.Code, kMbAddressEscape.Length, VlcEntry{kMbaEscape, 11});
  fill(T.MbAddress, 11, kMbStuffing.Code, kMbStuffing.Length, VlcEntry{kMbaStuffing, 11});

  for (auto &Row : T.MbType)
    for (auto &E : Row) E = VlcEntry{0, 0};
  auto fillType = [&](int Type, const MbTypeCode *Codes, int Count) {
    for (int I = 0; I < Count; ++I)
      fill(T.MbType[Type], 6, Codes[I].Code, Codes[I].Length,
           VlcEntry{static_cast<int8_t>(internalFlags(Codes[I].Flags)), Codes[I].Length});
  };
  fillType(0, kMbTypeI, 2);
  fillType(1, kMbTypeP, 7);
  fillType(2, kMbTypeB, 11);

  for (auto &E : T.CodedBlockPattern) E = VlcEntry{0, 0};
  for (int I = 0; I < 64; ++I)
    fill(T.CodedBlockPattern, 9, kCodedBlockPattern[I].Code, kCodedBlockPattern[I].Length,
         VlcEntry{static_cast<int8_t>(I), kCodedBlockPattern[I].Length});

  for (auto &E : T.MotionCode) E = VlcEntry{0, 0};
  for (int I = 0; I <= 16; ++I)
    fill(T.MotionCode, 11, kMotionCode[I].Code, kMotionCode[I].Length,
         VlcEntry{static_cast<int8_t>(I), kMotionCode[I].Length});

  for (auto &E : T.DcSizeLuma) E = VlcEntry{0, 0};
  for (auto &E : T.DcSizeChroma) E = VlcEntry{0, 0};
  for (int I = 0; I < 12; ++I) {
    fill(T.DcSizeLuma, 10, kDcSizeLuma[I].Code, kDcSizeLuma[I].Length,
         VlcEntry{static_cast<int8_t>(I), kDcSizeLuma[I].Length});
    fill(T.DcSizeChroma, 10, kDcSizeChroma[I].Code, kDcSizeChroma[I].Length,
         VlcEntry{static_cast<int8_t>(I), kDcSizeChroma[I].Length});
  }

  // The list is ordered -1, 0, +1, hence I - 1.
  for (int I = 0; I < 3; ++I)
    fill(T.DmVector, 2, kDmVector[I].Code, kDmVector[I].Length,
         VlcEntry{static_cast<int8_t>(I - 1), kDmVector[I].Length});

  buildDct(T.Dct[0], kDctTableZero, kEndOfBlockZero);
  buildDct(T.Dct[1], kDctTableOne, kEndOfBlockOne);

  for (int I = 0; I < 32; ++I)
    T.NonLinearScale[I] = kNonLinearQuantiserScale[I];
}

const VlcTables &vlcTables() {
  static std::unique_ptr<VlcTables> Tables;
  static std::once_flag Once;
  // Threads that arrive during the first call wait here until build() has finished, so none sees
  // half-filled tables.
  std::call_once(Once, [] {
    Tables = std::make_unique<VlcTables>();
    build(*Tables);
  });
  return *Tables;
}

}  // namespace mpeg12::vlc
