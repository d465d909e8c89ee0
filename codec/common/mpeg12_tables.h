// Tables of the MPEG-1 (ISO/IEC 11172-2) and MPEG-2 (ISO/IEC 13818-2) video
// syntax, shared by the encoder, the decoders and the multiplexer.
//
// Every table is defined once in mpeg12_tables.cpp. Codes are given without
// their trailing sign bit where the syntax appends one. Block positions are in
// the standards' raster order (index = 8 * row + column) unless stated.
#pragma once

#include <cstdint>

namespace mpeg12 {

// A variable-length code: the value of its `Length` bits, most significant
// bit first.
struct VlcCode {
  uint16_t Code;
  uint8_t Length;
};

// One entry of a DCT coefficient table: a run of zeros, the absolute level
// that follows it, and its code (the sign bit follows the code).
struct RunLevelCode {
  uint8_t Run;
  uint8_t Level;
  uint16_t Code;
  uint8_t Length;
};

// One macroblock_type code with its flags (MbFlag values).
struct MbTypeCode {
  uint8_t Flags;
  uint8_t Code;
  uint8_t Length;
};

enum MbFlag : uint8_t {
  MbQuant = 0x01,
  MbMotionForward = 0x02,
  MbMotionBackward = 0x04,
  MbPattern = 0x08,
  MbIntra = 0x10,
};

// Default quantiser matrices (ISO/IEC 13818-2 6.3.11), raster order.
extern const uint8_t kDefaultIntraMatrix[64];
extern const uint8_t kDefaultNonIntraMatrix[64];

// Scan orders: entry n is the raster position of the n-th coefficient in
// coding order. kZigzagScan is the only scan of MPEG-1 and alternate_scan = 0
// of MPEG-2 (figure 7-2); kAlternateScan is alternate_scan = 1 (figure 7-3).
extern const uint8_t kZigzagScan[64];
extern const uint8_t kAlternateScan[64];

// dct_dc_size_luminance and dct_dc_size_chrominance (tables B.12 and B.13),
// indexed by the size 0-11.
extern const VlcCode kDcSizeLuma[12];
extern const VlcCode kDcSizeChroma[12];

// DCT coefficients table zero (B.14) and table one (B.15), excluding the two
// special codes below. In table zero, run 0 level 1 as the first coefficient
// of a non-intra block is coded "1s" instead of "11s".
constexpr int kRunLevelCount = 111;
extern const RunLevelCode kDctTableZero[kRunLevelCount];
extern const RunLevelCode kDctTableOne[kRunLevelCount];
extern const VlcCode kEndOfBlockZero;   // "10"
extern const VlcCode kEndOfBlockOne;    // "0110"
extern const VlcCode kDctEscape;        // "000001", both tables

// macroblock_address_increment (table B.1): entry i codes increment i + 1
// (1-33); the escape adds 33 and is followed by another code.
extern const VlcCode kMbAddressIncrement[33];
extern const VlcCode kMbAddressEscape;   // "0000 0001 000"
extern const VlcCode kMbStuffing;        // "0000 0001 111", MPEG-1 only

// macroblock_type of I, P and B pictures (tables B.2, B.3, B.4).
extern const MbTypeCode kMbTypeI[2];
extern const MbTypeCode kMbTypeP[7];
extern const MbTypeCode kMbTypeB[11];

// coded_block_pattern (table B.9), indexed by the pattern 0-63. Pattern 0 is
// valid in MPEG-2 only.
extern const VlcCode kCodedBlockPattern[64];

// motion_code (table B.10), indexed by the absolute value 0-16; a sign bit
// (1 = negative) follows every nonzero code.
extern const VlcCode kMotionCode[17];

// dmvector (table B.11): index 0 codes -1, 1 codes 0, 2 codes +1.
extern const VlcCode kDmVector[3];

// quantiser_scale for q_scale_type = 1 (table 7-6), indexed by the code
// 0-31 (entry 0 is unused and 0).
extern const uint8_t kNonLinearQuantiserScale[32];

// frame_rate_code 1-8 (table 6-4) as a fraction; entry 0 is 0/0.
struct FrameRate {
  uint32_t Numerator;
  uint32_t Denominator;
};
extern const FrameRate kFrameRates[9];

// MPEG-1 pel_aspect_ratio 1-14 (table 2-D.5 of 11172-2) as height/width of a
// pel, and MPEG-2 aspect_ratio_information 1-4 (table 6-3) as the display
// aspect ratio (1: square samples, given as 0). Entry 0 is forbidden.
extern const double kMpeg1PelAspect[15];
extern const double kMpeg2DisplayAspect[5];

// Start codes (the byte after 00 00 01).
enum StartCode : uint8_t {
  kPictureStartCode = 0x00,
  kSliceStartCodeFirst = 0x01,
  kSliceStartCodeLast = 0xAF,
  kUserDataStartCode = 0xB2,
  kSequenceHeaderCode = 0xB3,
  kSequenceErrorCode = 0xB4,
  kExtensionStartCode = 0xB5,
  kSequenceEndCode = 0xB7,
  kGroupStartCode = 0xB8,
};

// extension_start_code_identifier values (table 6-2).
enum ExtensionId : uint8_t {
  kSequenceExtensionId = 1,
  kSequenceDisplayExtensionId = 2,
  kQuantMatrixExtensionId = 3,
  kPictureCodingExtensionId = 8,
};

}  // namespace mpeg12
