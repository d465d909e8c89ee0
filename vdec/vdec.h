// The software MPEG-1/MPEG-2 video decoder library: four exports, one
// decoder per process.
//
// The caller owns the bitstream cursor (current byte, end pointer, bit
// offset 0-7) and the DecodeFrameDesc of recoder/decoder/mpeg3dec.h:
//   Init    binds the three cursor words by address; returns 0.
//   AFrame  decodes up to one picture and outputs at most one, in display
//           order; 0 when it made progress (read the descriptor's skipped
//           field for whether a picture was written), 2 when no further
//           start code was found or a sequence error code stopped it.
//   Discon  forgets the pictures waiting for display after a jump.
//   Exit    frees the frame stores; returns 0.
// A sequence a build cannot decode (under 16 or over 4096 pixels a side, or
// not 4:2:0) makes the call that meets it return 2 with skipped 1 and
// width and height 0; its pictures are passed over until the next
// sequence header.
// Every build of the library (its kernels chosen when it is built) exports
// the same four calls under its own suffix.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"
#include "recoder/decoder/mpeg3dec.h"

#define VDEC_CONCAT_(A, B) A##B
#define VDEC_CONCAT(A, B) VDEC_CONCAT_(A, B)

#ifdef VDEC_BUILD_SUFFIX
#define VDEC_EXPORT_NAME(Name) VDEC_CONCAT(Name, VDEC_BUILD_SUFFIX)
TAVISK_EXPORT int32_t VDEC_EXPORT_NAME(MpegDecInit)(const uint8_t **Current, const uint8_t **End,
                                                    int32_t *BitOffset);
TAVISK_EXPORT int32_t VDEC_EXPORT_NAME(MpegDecAFrame)(DecodeFrameDesc *Desc);
TAVISK_EXPORT int32_t VDEC_EXPORT_NAME(MpegDecDiscon)();
TAVISK_EXPORT int32_t VDEC_EXPORT_NAME(MpegDecExit)();
#endif

// vdecmmx: packed-integer kernels with post-processing.
TAVISK_EXPORT int32_t MpegDecInitMMX(const uint8_t **Current, const uint8_t **End,
                                     int32_t *BitOffset);
TAVISK_EXPORT int32_t MpegDecAFrameMMX(DecodeFrameDesc *Desc);
TAVISK_EXPORT int32_t MpegDecDisconMMX();
TAVISK_EXPORT int32_t MpegDecExitMMX();

// vdecpen: plain integer kernels; the post-processing fields are not read.
TAVISK_EXPORT int32_t MpegDecInitPen(const uint8_t **Current, const uint8_t **End,
                                     int32_t *BitOffset);
TAVISK_EXPORT int32_t MpegDecAFramePen(DecodeFrameDesc *Desc);
TAVISK_EXPORT int32_t MpegDecDisconPen();
TAVISK_EXPORT int32_t MpegDecExitPen();

// vdecpenq: vdecpen at half width and height; the descriptor's sizes are
// the halved ones, and the de-interlace flag is not read.
TAVISK_EXPORT int32_t MpegDecInitPenQ(const uint8_t **Current, const uint8_t **End,
                                      int32_t *BitOffset);
TAVISK_EXPORT int32_t MpegDecAFramePenQ(DecodeFrameDesc *Desc);
TAVISK_EXPORT int32_t MpegDecDisconPenQ();
TAVISK_EXPORT int32_t MpegDecExitPenQ();
