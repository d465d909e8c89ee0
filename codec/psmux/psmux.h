// Public interface of psmux, the program stream encoder: it converts captured
// pictures into the video encoder's frame ring and codes them with mvenc,
// resamples and codes PCM sound with the outside MPEG audio encoder, and
// multiplexes both into an MPEG program stream (MPEG-1 system stream,
// MPEG-2 program stream, VideoCD sectors or DVD packs).
//
// Calling order, one thread per encoder: Init; Setup; GetSystemHeader once;
// then PutVideoData and PutAudioData as input arrives, each followed by
// GetMuxData, GetInfo per video stream and FlusMuxData once the caller has
// copied the bytes; after the last picture and sound block (last flags set)
// GetMuxData until the status reads 2, then GetLastMuxData; finally Exit.
//
// Every export returns a result word: 0 for success, else the code in bits
// 0-15, the severity in bits 16-23 (1 failed, 2 warning: the call completed)
// and the source in bits 24-31 (PSMUX_SOURCE_*). The handle comes last.
//
// The records keep the field order of the 32-bit original; fields that hold a
// pointer are pointer-sized, so callers use sizeof and the names, never
// literal sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

// Sources of a result word (bits 24-31).
enum : DWORD {
  PSMUX_SOURCE_VIDEO_ENCODER = 1,
  PSMUX_SOURCE_AUDIO_ENCODER = 2,
  PSMUX_SOURCE_MUX_CORE = 3,
  PSMUX_SOURCE_VIDEO_STREAM = 4,
  PSMUX_SOURCE_AUDIO_STREAM = 5,
  PSMUX_SOURCE_FRONT_END = 7,
};

// Result words of the front end, the streams and the audio encoder.
enum : DWORD {
  PSMUX_E_NO_MEMORY = 0x07010002,
  PSMUX_E_STREAM_INDEX = 0x07010004,
  PSMUX_E_MUX_TYPE = 0x07010014,
  PSMUX_E_SYSTEM_HEADER_TYPE = 0x07010015,
  PSMUX_E_AUDIO_DESCRIPTION = 0x07010016,
  PSMUX_E_VIDEO_DESCRIPTION = 0x07010017,
  PSMUX_E_VIDEO_NO_MEMORY = 0x04010001,
  PSMUX_E_VIDEO_OVERFLOW = 0x04010006,
  PSMUX_E_AUDIO_NO_MEMORY = 0x05010001,
  PSMUX_E_AUDIO_OVERFLOW = 0x05010006,
  PSMUX_E_AUDIO_INPUT = 0x05010007,
  PSMUX_E_AUDIO_OPEN = 0x02010001,
  PSMUX_E_AUDIO_PARAMETERS = 0x02010002,
  PSMUX_E_AUDIO_CONVERTER = 0x02010005,
  PSMUX_E_PICTURE_FORMAT = 0xFFFFFFFF,
};

// dwMuxType
enum : DWORD {
  PSMUX_TYPE_VIDEOCD = 0,
  PSMUX_TYPE_MPEG1_SYSTEM = 1,
  PSMUX_TYPE_MPEG2_PROGRAM = 2,
  PSMUX_TYPE_DVD = 5,
};

// PsmuxVideoParam::dwVideoType
enum : DWORD {
  PSMUX_VIDEO_MPEG1 = 0,
  PSMUX_VIDEO_MPEG1_VIDEOCD = 1,
  PSMUX_VIDEO_MPEG2_INTERLACED = 2,
  PSMUX_VIDEO_MPEG2_PROGRESSIVE = 3,
  PSMUX_VIDEO_DVD_INTERLACED = 4,
  PSMUX_VIDEO_DVD_PROGRESSIVE = 5,
  PSMUX_VIDEO_OWN_SETTINGS = 6,
  PSMUX_VIDEO_MPEG1_DVD = 7,
};

// PsmuxVideoParam::dwInputFormat
enum : DWORD {
  PSMUX_INPUT_RGB24_BOTTOM_UP = 0,  // "API_VID_INPUT_RGB24"
  PSMUX_INPUT_YUY2 = 1,             // "API_VID_INPUT_YUY2"
  PSMUX_INPUT_RGB24 = 3,
  PSMUX_INPUT_RGB32 = 4,
};

enum : DWORD { PSMUX_THUMBNAILS_ON = 3, PSMUX_THUMB_FORMAT_RGB12 = 5 };

struct PsmuxThumbDesc {
  DWORD dwWidth;   // 80
  DWORD dwHeight;  // 60
  DWORD dwFormat;  // 5: 12-bit packed RGB; any other value 24-bit RGB
};

// One video stream's parameters (41 words; the words psmux does not read
// are kept for the caller).
struct PsmuxVideoParam {
  DWORD dwInputFormat;        //  1: PSMUX_INPUT_*
  DWORD dwFrameRateCode;      //  2: MPEG frame_rate_code 1-8
  DWORD dwFrameDropRatio;     //  3: distance of reference pictures (1 reads as 3)
  DWORD dwWidth;              //  4: input picture width
  DWORD dwReserved5;          //  5
  DWORD dwHeight;             //  6: input picture height
  DWORD dwDisplayWidth;       //  7: not read
  DWORD dwDisplayHeight;      //  8: not read
  DWORD dwAspectRatio;        //  9: aspect_ratio_information
  DWORD dwVideoFormat;        // 10: video_format of the sequence display extension
  DWORD dwReserved11;         // 11
  DWORD dwVideoType;          // 12: PSMUX_VIDEO_*
  DWORD dwBitRate;            // 13: bit/s
  DWORD dwTcHour;             // 14-18: time code of the first GOP
  DWORD dwTcMinute;
  DWORD dwTcSecond;
  DWORD dwTcPicture;
  DWORD dwTcDropFrame;
  LONG alEncoderWords[7];     // 19-25: passed to the encoder
  DWORD dwReserved26;         // 26
  DWORD dwPictureUserData;    // 27: 1 writes the user data after each GOP header
  LONG lBottomFieldFirst;     // 28: -1 top field first, anything else bottom field first
  LONG lGopLength;            // 29: -1 for the default
  DWORD dwConverterOption;    // 30: 0 full-range colours; else studio range
  LONG lThumbnailMode;        // 31: PSMUX_THUMBNAILS_ON, else off
  DWORD dwExtraOption;        // 32: 1 adaptive repeat decision with dwRepeatLevel
  DWORD dwRepeatLevel;        // 33
  DWORD dwReserved34[7];      // 34-40
  PsmuxThumbDesc *pThumbDesc; // 41
};

struct PsmuxAudioParam {
  DWORD dwInputRate;       // not read: each block brings its rate
  DWORD dwChannels;        // 1 or 2
  DWORD dwBitsPerSample;   // 16: the only sample size taken
  DWORD dwReserved4;
  DWORD dwBitRate;         // bit/s of the MPEG audio stream
  DWORD dwFrequencyIndex;  // 0 44100 Hz, 1 48000 Hz, 2 32000 Hz
  DWORD dwModeIndex;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
};

// The encode parameter set, kept by pointer from Setup until Exit; psmux
// writes back only dwMuxRate.
struct PsmuxSetup {
  DWORD dwMuxType;       // PSMUX_TYPE_*
  DWORD dwMuxRate;       // bit/s, 0 for the minimum; replaced by the rate used
  DWORD dwVideoCount;
  DWORD dwAudioCount;
  DWORD dwReserved[9];
  PsmuxVideoParam **ppVideoParam;
  PsmuxAudioParam **ppAudioParam;
};

struct PsmuxVideoData {
  DWORD dwStreamIndex;      //  1
  DWORD dwFrameNumber;      //  2: from 0, one per picture
  DWORD dwReserved3[2];     //  3-4
  const BYTE *pPicture;     //  5: the picture in the stream's input format
  DWORD dwReserved6[4];     //  6-9
  DWORD dwFieldOrderVariant;  // 10: nonzero moves interlaced pictures down one line
  DWORD dwLast;             // 11: the recording's last picture
  DWORD dwLevel;            // 12: value for the adaptive repeat decision
  DWORD dwCopiesAfter;      // 13: extra pictures coded from this one after it
  DWORD dwReserved14[3];
};

struct PsmuxAudioData {
  DWORD dwStreamIndex;      //  1
  DWORD dwReserved2[3];     //  2-4
  const int16_t *pSamples;  //  5: 16-bit PCM, interleaved when stereo
  DWORD dwReserved6;        //  6
  DWORD dwSampleCount;      //  7: frames (samples per channel), at most 96000
  DWORD dwSampleRate;       //  8: Hz
  DWORD dwChannels;         //  9: 1 or 2
  DWORD dwReserved10;       // 10
  DWORD dwLast;             // 11: the recording's last block
  DWORD dwReserved12[5];
};

// Output of GetMuxData; GetSystemHeader and GetLastMuxData fill the first two.
struct PsmuxMuxData {
  BYTE *pbData;
  DWORD dwLength;
  DWORD dwStatus;  // 0 more packs could follow, 1 a stream waits for input, 2 all ended
  DWORD dwReserved[8];
};

struct PsmuxInfo {
  DWORD dwVideoIndex;         // in
  BYTE **ppThumbnails;        // out: the thumbnail queue's slots
  DWORD dwThumbnailCount;
  ULONGLONG *pPositions;      // out: byte offsets of packs holding a thumbnail picture's start
  DWORD dwPositionCount;
  DWORD dwReserved[14];
};

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(offsetof(PsmuxSetup, ppVideoParam) == 56 && sizeof(PsmuxSetup) == 72, "PsmuxSetup layout");
static_assert(offsetof(PsmuxVideoParam, dwVideoType) == 44 && offsetof(PsmuxVideoParam, pThumbDesc) == 160 &&
                  sizeof(PsmuxVideoParam) == 168,
              "PsmuxVideoParam layout");
static_assert(sizeof(PsmuxAudioParam) == 28, "PsmuxAudioParam layout");
static_assert(offsetof(PsmuxVideoData, pPicture) == 16 && offsetof(PsmuxVideoData, dwLast) == 44 &&
                  offsetof(PsmuxVideoData, dwCopiesAfter) == 52,
              "PsmuxVideoData layout");
static_assert(offsetof(PsmuxAudioData, pSamples) == 16 && offsetof(PsmuxAudioData, dwSampleCount) == 28 &&
                  offsetof(PsmuxAudioData, dwLast) == 44,
              "PsmuxAudioData layout");
static_assert(sizeof(PsmuxMuxData) == 48, "PsmuxMuxData layout");
#endif

struct PsmuxEncoder;  // the encoder behind the handle

TAVISK_EXPORT DWORD dwCorvaneMpegEncInitPSQvx(PsmuxEncoder **ppHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncSetupPSQvx(PsmuxSetup *pSetup, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncGetSystemHeaderPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncPutVideoDataPSQvx(const PsmuxVideoData *pData, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncPutAudioDataPSQvx(const PsmuxAudioData *pData, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncGetMuxDataPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncGetLastMuxDataPSQvx(PsmuxMuxData *pOut, PsmuxEncoder *pHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncFlusMuxDataPSQvx(PsmuxEncoder *pHandle);
TAVISK_EXPORT void vCorvaneMpegEncExitPSQvx(PsmuxEncoder **ppHandle);
TAVISK_EXPORT DWORD dwCorvaneMpegEncGetInfoPSQvx(PsmuxInfo *pInfo, PsmuxEncoder *pHandle);

// The processor feature word the encoder builds once from CPUID.
enum : DWORD {
  CPU_FEATURE_CPUID = 0x1,
  CPU_FEATURE_STANDARD_LEAF = 0x2,
  CPU_FEATURE_EXTENDED_LEAVES = 0x4,
  CPU_FEATURE_TSC = 0x10,
  CPU_FEATURE_MMX = 0x20,
  CPU_FEATURE_CMOV = 0x40,
  CPU_FEATURE_3DNOW = 0x80,
  CPU_FEATURE_3DNOW_EXT = 0x100,
  CPU_FEATURE_SSE_INTEGER = 0x200,
  CPU_FEATURE_SSE = 0x400,
  CPU_FEATURE_K6_RANGE = 0x800,
  CPU_FEATURE_MTRR = 0x1000,
  CPU_FEATURE_SSE2 = 0x2000,
};
