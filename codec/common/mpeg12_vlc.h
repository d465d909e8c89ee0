// Decoders' lookup tables of the MPEG-1/MPEG-2 variable-length codes, derived
// once from the code tables of mpeg12_tables.h and shared by the suite's
// video decoders (recoder/decoder and the vdec builds). Each table is indexed
// by a fixed number of peeked bits; Length 0 marks a bit pattern that is no
// code.
#pragma once

#include <cstdint>

namespace mpeg12::vlc {

// Macroblock type flags inside the decoder.
enum MbTypeFlag : uint8_t {
  MB_INTRA = 0x01,
  MB_PATTERN = 0x02,
  MB_BACKWARD = 0x04,
  MB_FORWARD = 0x08,
  MB_QUANT = 0x10,
};

struct VlcEntry {
  int8_t Value;
  uint8_t Length;
};

// macroblock_address_increment on 11 bits: Value 1-33, or one of these.
constexpr int8_t kMbaEscape = 34;    // adds 33, another code follows
constexpr int8_t kMbaStuffing = 35;  // MPEG-1 stuffing, stepped over

// A DCT coefficient code. Run 0-63 with Level 1-40 (the sign bit follows
// the code), or one of the markers.
struct DctEntry {
  uint8_t Run;
  uint8_t Level;
  uint8_t Length;  // code length without the sign bit
  uint8_t Spare = 0;  // four bytes an entry: a lookup is one scaled index
};
constexpr uint8_t kDctEob = 64;
constexpr uint8_t kDctEscape = 65;
constexpr uint8_t kDctInvalid = 66;
constexpr uint8_t kDctMedium = 67;  // look on in DctTable::Medium
constexpr uint8_t kDctLong = 68;    // look on in DctTable::Long

// A coefficient table in three parts: codes of up to 8 bits by the first 8
// bits; 10- and 12-bit codes (first 8 bits 1 to 3) by the first 12 bits;
// 13- to 16-bit codes (first 8 bits 0) by bits 8 to 15.
struct DctTable {
  DctEntry Short[256];
  DctEntry Medium[64];
  DctEntry Long[256];
};

struct VlcTables {
  VlcEntry MbAddress[2048];   // 11 bits
  VlcEntry MbType[3][64];     // 6 bits, by picture type I, P, B; Value = MbTypeFlag set
  VlcEntry CodedBlockPattern[512];  // 9 bits
  VlcEntry MotionCode[2048];  // 11 bits, absolute value; sign bit follows non-zero codes
  VlcEntry DcSizeLuma[1024];  // 10 bits
  VlcEntry DcSizeChroma[1024];
  VlcEntry DmVector[4];       // 2 bits, value -1, 0, +1
  DctTable Dct[2];            // table zero (B.14), table one (B.15)
  uint8_t NonLinearScale[32];
};

// Built on first use, then shared.
const VlcTables &vlcTables();

}  // namespace mpeg12::vlc
