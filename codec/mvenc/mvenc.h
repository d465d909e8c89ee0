// Public interface of the MPEG-1/MPEG-2 video encoder engine.
//
// The program stream encoder drives one encoder per video stream: initialise,
// set parameters, then per captured picture write the frame into its ring slot
// (and set the thumbnail buffer when thumbnails are on) and encode; the last
// picture goes through the last-encode call; then finalise and exit.
//
// Every export returns a 32-bit result word: 0 is success; otherwise bits 0-15
// hold the code and bits 16-23 the severity (1 error: the call failed, 2
// warning: the call completed). The engine leaves bits 24-31 at 0 for the
// caller's own source number. The handle is always the last argument.
//
// The records keep the field order of the 32-bit original. Fields that hold a
// pointer are pointer-sized here, so the records are larger in a 64-bit build;
// callers use sizeof and the field names, never literal sizes or offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

// ---------------------------------------------------------------------------
// Result words
// ---------------------------------------------------------------------------

#define MVENC_SEVERITY_ERROR 0x10000u
#define MVENC_SEVERITY_WARNING 0x20000u
#define MVENC_RESULT_CODE(r) ((uint32_t)(r) & 0xFFFFu)
#define MVENC_RESULT_SEVERITY(r) (((uint32_t)(r) >> 16) & 0xFFu)

// Errors (severity 1). Each code raised has its text in the error list of
// the engine's code-to-text table (result_texts.h), each warning in the
// warning list; the two lists share some numbers.
enum MvencError : uint32_t {
  MVENC_E_STATE = 101,               // call not allowed in the encoder's state
  MVENC_E_DC_PRECISION = 10201,      // intra_dc_precision outside 0-3
  MVENC_E_QMATRIX_SETS = 10202,      // iNumOfQmatrix not 2 or 3, or a set number outside them
  MVENC_E_NLQ_SCALE = 10401,         // quantiser scale without a non-linear code
  MVENC_E_VLC_REQUEST = 10502,       // a macroblock type without a code (internal fault)
  MVENC_E_OUTPUT_LIMIT = 11001,      // one call wrote more than the output limit
  MVENC_E_ALLOC = 20101,             // a work area could not be allocated
  MVENC_E_CC_OVERFLOW = 20112,       // the closed-caption ring is full
  MVENC_E_STAGE_ALLOC = 20301,       // the stage table could not be allocated
  MVENC_E_TIMECODE = 20310,          // illegal time code
  MVENC_E_PARAMETER_SYNTAX = 20312,  // frame rate code, bit rate or VBV size unusable
  MVENC_E_PICTURE_SIZE = 20313,      // illegal picture size
  MVENC_E_GOP = 20314,               // illegal GOP structure or M
  MVENC_E_COPIES = 20315,            // too many repeat copies in a slot
  MVENC_E_SEARCH_RANGE = 20412,      // search range needs too large an f_code
  MVENC_E_SC_FLAG = 20511,           // unknown picture status
  MVENC_E_D_PICTURE = 20512,         // D-picture at reordering
  MVENC_E_PICTURE_TYPE = 20513,      // unknown picture type at reordering
};

// Warnings (severity 2).
enum MvencWarning : uint32_t {
  MVENC_W_VBV_UNDERFLOW = 11001,        // VBV underflow after a picture
  MVENC_W_VBV_FATAL_UNDERFLOW = 11002,  // severe VBV underflow after a picture
};

// ---------------------------------------------------------------------------
// Parameter bits
// ---------------------------------------------------------------------------

// iFormat
#define MVENC_FORMAT_PROGRESSIVE 0x01  // progressive sequence and frames
#define MVENC_FORMAT_MPEG1 0x02        // MPEG-1 syntax (with bit 0: kind 3)
#define MVENC_FORMAT_REPEAT_SEQ 0x1C   // any bit: sequence header before every GOP
#define MVENC_FORMAT_LONG_GOP 0x08     // default maximum GOP length is the cap

// iGopFlags
#define MVENC_GOP_CLOSED 0x08

// iOptions
#define MVENC_OPT_ADAPTIVE_REPEAT 0x01   // repeat decision from the slots' iLevel
#define MVENC_OPT_NO_END_CODE 0x02       // no sequence end code at the end
#define MVENC_OPT_NO_SCENE_CHANGE 0x04   // no scene-change detection
#define MVENC_OPT_CAPTIONS 0x08          // closed captions from the frame slots
#define MVENC_OPT_THUMB_SHIFT 8          // bits 8-15: thumbnail kind
#define MVENC_THUMB_RGB24 1
#define MVENC_THUMB_RGB12 2

// MvencPictureEntry::iPictureType
#define MVENC_PICTURE_I 1
#define MVENC_PICTURE_P 2
#define MVENC_PICTURE_B 3

// MvencPictureEntry::iStatus
#define MVENC_STATUS_ORDINARY 0
#define MVENC_STATUS_SCENE_CHANGE 2
#define MVENC_STATUS_FIRST 4
#define MVENC_STATUS_LAST 5

#define MVENC_NUM_CODE_PATHS 10
#define MVENC_NUM_SEARCH_RANGES 6

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One slot of the frame ring. The encoder owns the slots and sets pucFrame;
// the client writes the frame into pucFrame and fills the other fields.
struct MvencFrameSlot {
  int32_t iFilled;           // set to 1 by the client; not read
  int32_t iFrameNo;          // not read
  int32_t iLevel;            // value for the adaptive repeat decision
  int32_t iCopiesBefore;     // extra pictures coded from this frame before it
  int32_t iCopiesAfter;      // extra pictures coded from this frame after it
  uint8_t *pucFrame;         // Y (iHeight x iLumaStride), Cb, Cr (iChromaHeight x iChromaStride)
  int32_t iReserved24;       // not read
  const uint8_t *pucCcData;  // 6 bytes of caption data (iOptions bit 3)
  int32_t iReserved32;       // not read
};

// One picture that finished during an encode call, in coding order.
struct MvencPictureEntry {
  int32_t iPictureType;          // 1 I, 2 P, 3 B
  int32_t iBytes;                // bytes since the previous picture's end, headers included
  int32_t iDisplayIndex;         // position in input order (repeats counted)
  int32_t iStatus;               // 0 ordinary, 2 scene change, 4 first, 5 last
  int32_t iSeqHeaderOffset;      // from the picture's first byte, or -1
  int32_t iGopHeaderOffset;      // or -1
  int32_t iPictureHeaderOffset;  // or -1
};

// What one encode call produced; refilled by every call.
struct MvencPictureInfo {
  int32_t iVbvBufferSize;           // as set
  int32_t iNumOfPictures;           // pictures finished in this call
  int32_t iTotalBytes;              // bytes written by this call
  MvencPictureEntry *prEntries;     // iNumOfFrames rows; 0..iNumOfPictures-1 valid
};

// Parameters in (set by the caller before set-param) and derived values out.
struct MvencParam {
  int32_t iFormat;              // in: MVENC_FORMAT_* bits (0 MPEG-2 interlaced, 1 progressive, 3 MPEG-1)
  int32_t iPictureUserData;     // in: fixed user data after each GOP header (captions off)
  int32_t iWidth;               // in: coded width
  int32_t iHeight;              // in: coded height
  int32_t iChromaWidth;         // in: iWidth / 2
  int32_t iChromaHeight;        // in: iHeight / 2
  int32_t iDisplayWidth;        // in: negative: iWidth
  int32_t iDisplayHeight;       // in: negative: iHeight and no sequence display extension
  uint8_t ucVideoFormat;        // in: the four colour bytes share one 32-bit field
  uint8_t ucColourPrimaries;
  uint8_t ucTransferCharacteristics;
  uint8_t ucMatrixCoefficients;
  int32_t iQScaleType;          // in: 1 non-linear quantiser scale
  int32_t iAlternateScan;       // in
  int32_t iSearchRange[MVENC_NUM_SEARCH_RANGES];  // in: negative: default
  int32_t iNumOfQmatrix;        // in: 2 or 3
  int32_t iIntraYQmatrix;       // in: matrix set indices, 0 to iNumOfQmatrix - 1
  int32_t iNonIntraYQmatrix;
  int32_t iNonIntraCQmatrix;
  int32_t iIntraCQmatrix;
  int32_t iGopN;                // in/adjusted
  int32_t iGopM;                // in: >= 1
  int32_t iAspectRatio;         // in: aspect_ratio_information
  int32_t iFrameRateCode;       // in: 1-8
  int32_t iBitRate;             // in: bit/s
  int32_t iTcHour;              // in: time code of the first GOP
  int32_t iTcMinute;
  int32_t iTcSecond;
  int32_t iTcPicture;
  int32_t iTcDropFrame;
  int32_t iVbvBufferSize;       // in: bits
  int32_t iSequenceUserData;    // in: 1: sequence user data after the first sequence header
  int32_t iStartVbvDelay;       // in: 90 kHz ticks
  int32_t iReserved140;
  int32_t iReserved144;
  int32_t iReserved148;
  int32_t iReserved152;
  int32_t iGopFlags;            // in: MVENC_GOP_CLOSED
  int32_t iReserved160;
  int32_t iReserved164;
  int32_t iBottomFieldFirst;    // in
  int32_t iMaxGopN;             // in/adjusted
  int32_t iTargetVbvDelay;      // in: 1-65534, else 65534
  int32_t iOptions;             // in: MVENC_OPT_* bits, thumbnail kind in bits 8-15
  int32_t iUseCodePaths;        // in: 1: iCodePath chooses each family's path
  int32_t iCodePath[MVENC_NUM_CODE_PATHS];  // in
  int32_t iIntraOnly;           // in: 1: I-pictures only
  int32_t iRepeatLevel;         // in: scale of the slots' iLevel
  int32_t iThumbnailSize;       // in: byte 1 width, byte 0 height
  int32_t iReserved240;
  int32_t iLumaStride;          // out
  int32_t iChromaStride;        // out
  int32_t iNumOfFrames;         // out: ring slots
  MvencFrameSlot **pprFrameRing;  // out: iNumOfFrames slot pointers
  int32_t iOutBufferSize;       // out: smallest output buffer for one call
  MvencPictureInfo *prPictureInfo;  // out
  int32_t iReserved268[4];
};

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(MvencFrameSlot) == 56, "MvencFrameSlot layout");
static_assert(offsetof(MvencFrameSlot, pucFrame) == 24, "MvencFrameSlot layout");
static_assert(offsetof(MvencFrameSlot, pucCcData) == 40, "MvencFrameSlot layout");
static_assert(sizeof(MvencPictureEntry) == 28, "MvencPictureEntry layout");
static_assert(sizeof(MvencPictureInfo) == 24, "MvencPictureInfo layout");
static_assert(offsetof(MvencParam, ucVideoFormat) == 32, "MvencParam layout");
static_assert(offsetof(MvencParam, iStartVbvDelay) == 136, "MvencParam layout");
static_assert(offsetof(MvencParam, iGopFlags) == 156, "MvencParam layout");
static_assert(offsetof(MvencParam, iCodePath) == 188, "MvencParam layout");
static_assert(offsetof(MvencParam, iLumaStride) == 244, "MvencParam layout");
static_assert(offsetof(MvencParam, pprFrameRing) == 256, "MvencParam layout");
static_assert(offsetof(MvencParam, iOutBufferSize) == 264, "MvencParam layout");
static_assert(offsetof(MvencParam, prPictureInfo) == 272, "MvencParam layout");
static_assert(sizeof(MvencParam) == 296, "MvencParam layout");
#endif

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// The encoder context; opaque to callers.
struct Gv;
typedef Gv *HMVENC;

// Allocates a context (state 1) and stores it through phEncoder (null on
// failure). A negative iCodePath picks the code path from the processor.
TAVISK_EXPORT uint32_t iInitCorvaneMpegEncoderQvxo(int32_t iCodePath, HMVENC *phEncoder);

// State 1 -> 2. Copies and checks the parameters, builds every table and
// work area and fills the out fields of *prParam.
TAVISK_EXPORT uint32_t iSetParamCorvaneMpegEncoderQvxo(MvencParam *prParam, HMVENC hEncoder);

// State 2/3 -> 3. Feeds the frame in slot (iFrameNo mod iNumOfFrames), with its
// repeated copies, and writes the bytes coded meanwhile from pucOut on; their
// number goes to *piBytes and the pictures to the MvencPictureInfo.
TAVISK_EXPORT uint32_t iEncodeCorvaneMpegEncoderQvxo(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                     HMVENC hEncoder);

// State 2/3 -> 4. As encode, then codes every delayed picture and ends the
// sequence (end code unless MVENC_OPT_NO_END_CODE).
TAVISK_EXPORT uint32_t iLastEncodeCorvaneMpegEncoderQvxo(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                         HMVENC hEncoder);

// State 2/3/4 -> 1. Releases what set-param built.
TAVISK_EXPORT uint32_t iFinalizeCorvaneMpegEncoderQvxo(HMVENC hEncoder);

// State 1 -> freed; *phEncoder becomes null. A null handle returns 0.
TAVISK_EXPORT uint32_t iExitCorvaneMpegEncoderQvxo(HMVENC *phEncoder);

// State 2/3. Where the next thumbnail is written. Returns the warning word
// left by the previous call.
TAVISK_EXPORT uint32_t iSetThumbnailBufferQvxo(uint8_t *pucBuffer, HMVENC hEncoder);
