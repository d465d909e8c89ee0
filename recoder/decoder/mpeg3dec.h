// The suite's MPEG-1/MPEG-2 video decoder: four calls, one frame descriptor.
//
// This header is the contract of every MPEG video decoder of the suite (the
// transcoder's video path, the decoder filter, the software decoder library
// and the outside decoder's stand-in all decode through it). The caller owns
// the bitstream cursor (current byte, end pointer, bit offset) and the frame
// descriptor; the decoder reads and writes the cursor through the pointers
// given to Mpeg3DecInit for the whole life of the instance.
//
// Calling order: Mpeg3DecInit once; Mpeg3DecAFrame as often as there is data,
// with Mpeg3DecDiscon after every jump in the stream; Mpeg3DecExit once.
// Each AFrame call parses one picture (or a sequence end code) and hands at
// most one picture, in display order, to the output buffer.
//
// The decoder never reads before the current-byte pointer or at or after the
// end pointer, whatever the bytes in between hold: a start code counts as
// found only when all four of its bytes lie before the end pointer, and
// malformed data gives an error result or a damaged picture, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

// Opaque decoder instance.
struct DecoderInstance;

// Output formats of DecodeFrameDesc::outputFormat. Codes not listed convert
// nothing (the picture still counts as output).
enum DecodeOutputCode : int32_t {
  DOC_YUY2 = 1,             // packed 4:2:2, bytes Y0 Cb Y1 Cr, top-down
  DOC_RGB24 = 3,            // B,G,R bytes, bottom-up for a positive pitch
  DOC_RGB24_ALT = 4,        // same as 3
  DOC_RGB565 = 5,           // 16-bit 5-6-5, bottom-up
  DOC_RGB565_ALT = 6,       // same as 5
  DOC_RGB555 = 7,           // 16-bit 5-5-5, bottom-up
  DOC_RGB555_ALT = 8,       // same as 7
  DOC_PLANAR = 13,          // planar 4:2:0 at full size
  DOC_RGB24_TOPDOWN = 14,   // as 3, top-down
  DOC_RGB32 = 15,           // B,G,R,0 bytes, top-down
  DOC_RGB565_TOPDOWN = 16,  // as 5, top-down
  DOC_RGB555_TOPDOWN = 17,  // as 7, top-down
  DOC_RGB32R = 18,          // 0,R,G,B bytes, top-down
  DOC_PLANAR_HALF = 19,     // planar 4:2:0, half width (multiple of 16), half height
  DOC_PLANAR_3Q = 20,       // planar 4:2:0, 3/4 width (multiple of 16), half height
  DOC_PLANAR_FULLW = 21,    // planar 4:2:0, full width, half height
};

// The frame descriptor, passed to every Mpeg3DecAFrame call. "out" fields are
// written by the decoder, "in" fields set by the caller before each call.
// Fields are 32-bit integers except outputBuffer, which is pointer-sized in
// this 64-bit build; reserved fields are neither read nor written.
struct DecodeFrameDesc {
  int32_t pictureType;        // out: 1 I, 2 P, 3 B, 4 D of the picture parsed; 0 after a sequence end code
  int32_t temporalReference;  // out: temporal_reference; after a sequence end code the picture counter
  int32_t width;              // out: horizontal size of the sequence
  int32_t height;             // out: vertical size of the sequence
  int32_t pictureCount;       // out: +1 per picture header and per sequence end code; never reset
  int32_t skipped;            // out: 1 when this call handed no picture to the output
  int32_t frameGap;           // out: for a held reference output now: 1 + B frames parsed since; else 0
  int32_t outputFormat;       // in: DecodeOutputCode
  int32_t outputPitch;        // in: row pitch in bytes; planar formats: row granularity (power of two)
  int32_t outputWidth;        // in: picture size outputBuffer is made for; a picture of another
  int32_t outputHeight;       //     size is decoded but not converted (both 0: any size)
  int32_t reserved12;
  int32_t decodeMask;         // in: bit 0 I, bit 1 P, bit 2 B pictures
  uint8_t *outputBuffer;      // in: destination of the output picture; null converts nothing
  int32_t MPEGpostSwitch;     // in: post-processing on for MPEG-1 streams
  int32_t MPEGpostSwitch2;    // in: post-processing on for MPEG-2 streams
  int32_t VerticalDeblock;    // in: filter the horizontal edges between block rows
  int32_t HorizontalDeblock;  // in: filter the vertical edges between block columns
  int32_t TemporalIIR;        // in: temporal recursive filter on
  int32_t StrongDiv;          // in: divisor of the strong deblocking mode (0-255)
  int32_t MediumDiv;          // in: divisor of the medium mode (0-255)
  int32_t WeakDiv;            // in: divisor of the weak mode (0-255)
  int32_t EdgeThr;            // in: edge threshold of the strong mode (0-255)
  int32_t CorrThr;            // in: correlation threshold of the medium mode (0-255)
  int32_t IIRMode;            // in: temporal filter mode 0-3
  int32_t DBmode;             // in: deblocking strength: 1 strong, 2 medium, 3 weak
  int32_t progscan;           // in: convert interlaced pictures de-interlaced
  int32_t noOutput;           // in: 1 decodes and post-processes but converts nothing
  int32_t pictureStructure;   // out: 1 top field, 2 bottom field, 3 frame
  int32_t reserved30;
  int32_t reserved31;
};
static_assert(offsetof(DecodeFrameDesc, decodeMask) == 48);
static_assert(offsetof(DecodeFrameDesc, outputBuffer) == 56);
static_assert(offsetof(DecodeFrameDesc, MPEGpostSwitch) == 64);
static_assert(offsetof(DecodeFrameDesc, pictureStructure) == 120);
static_assert(sizeof(DecodeFrameDesc) == 136);

// Results of the four calls.
enum : int32_t {
  MPEG3DEC_OK = 0,    // AFrame: handled a sequence end code or left the cursor on a further start code
  MPEG3DEC_STOP = 2,  // AFrame: no start code to go on with, a sequence error code, or a null handle
};

// Creates an instance bound to the caller's cursor variables and stores its
// handle in *Handle. Returns 0; on failure to allocate it stores a null
// handle (which every other call refuses with 2) and returns 2.
TAVISK_EXPORT int32_t Mpeg3DecInit(DecoderInstance **Handle, const uint8_t **Current,
                                   const uint8_t **End, int32_t *BitOffset);

// One decoding step: parses up to one picture and outputs at most one.
// The caller hands over whole pictures: the picture's last slice must be
// followed by the next start code inside [Current, End).
TAVISK_EXPORT int32_t Mpeg3DecAFrame(DecoderInstance *Handle, DecodeFrameDesc *Desc);

// Marks a jump in the stream: forgets the pictures waiting for output.
TAVISK_EXPORT int32_t Mpeg3DecDiscon(DecoderInstance *Handle);

// Destroys the instance.
TAVISK_EXPORT int32_t Mpeg3DecExit(DecoderInstance *Handle);
