// Media types and the format structures that travel in them, laid out as on
// the original platform: stored files and other modules read them by offset.
#pragma once

#include "platform/com/com.h"
#include "platform/user/windef.h"

// Times are 100 ns units; stream times count from the moment the graph ran.
typedef LONGLONG REFERENCE_TIME;
typedef double REFTIME;
// One second. The splitter's reader also names byte offsets as sample times by multiplying them
// with this, so byte 32768 travels as 327,680,000,000.
constexpr REFERENCE_TIME UNITS = 10000000;
constexpr REFERENCE_TIME MILLISECONDS = 10000;
constexpr REFERENCE_TIME MAX_TIME = 0x7FFFFFFFFFFFFFFFLL;

// formattype says which structure pbFormat points to, and cbFormat gives that block's size in
// bytes. Check both before casting pbFormat.
typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown *pUnk;
  ULONG cbFormat;
  BYTE *pbFormat; // in task memory
} AM_MEDIA_TYPE;

#define BI_RGB 0L
#define BI_BITFIELDS 3L

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // For uncompressed RGB a positive height means the bottom row comes first and a negative one the
  // top row, so take the absolute value when computing sizes.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

// Matches VIDEOINFOHEADER up to AvgTimePerFrame, but the fields added after it move bmiHeader from
// offset 48 to 72. HEADER() therefore reads the wrong bytes when given this structure.
typedef struct tagVIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER2;

typedef struct tagMPEG1VIDEOINFO {
  VIDEOINFOHEADER hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  // First byte of a variable-length tail: cbSequenceHeader bytes start here, so the block must be
  // allocated larger than the structure.
  BYTE bSequenceHeader[1];
} MPEG1VIDEOINFO;

typedef struct tagMPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  // Declared as DWORD, yet cbSequenceHeader counts bytes, not elements.
  DWORD dwSequenceHeader[1];
} MPEG2VIDEOINFO;

#define SIZE_PREHEADER offsetof(VIDEOINFOHEADER, bmiHeader)
// Counts from the tail's offset because sizeof would add the placeholder element and padding. The
// offset is 96, so a 12-byte sequence header gives 108.
#define SIZE_MPEG1VIDEOINFO(p) (offsetof(MPEG1VIDEOINFO, bSequenceHeader) + (p)->cbSequenceHeader)
#define SIZE_MPEG2VIDEOINFO(p) (offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + (p)->cbSequenceHeader)
#define HEADER(p) (&(((VIDEOINFOHEADER *)(p))->bmiHeader))

// The audio structures are packed to two bytes, as the platform declares them.
#pragma pack(push, 2)
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  // Bytes of extra format data after these 18. MPEG1WAVEFORMAT is 40 bytes long, so its value
  // there is 22.
  WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;

typedef struct mpeg1waveformat_tag {
  WAVEFORMATEX wfx;
  WORD fwHeadLayer;
  // Sits at 20 only because of the two-byte packing; with natural alignment WAVEFORMATEX would
  // grow to 20 bytes and push this field to 24.
  DWORD dwHeadBitrate;
  WORD fwHeadMode;
  WORD fwHeadModeExt;
  WORD wHeadEmphasis;
  WORD fwHeadFlags;
  DWORD dwPTSLow;
  DWORD dwPTSHigh;
} MPEG1WAVEFORMAT;
#pragma pack(pop)

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_MPEG 0x0050
#define ACM_MPEG_LAYER1 0x0001
#define ACM_MPEG_LAYER2 0x0002
#define ACM_MPEG_LAYER3 0x0004
#define ACM_MPEG_STEREO 0x0001
#define ACM_MPEG_JOINTSTEREO 0x0002
#define ACM_MPEG_DUALCHANNEL 0x0004
#define ACM_MPEG_SINGLECHANNEL 0x0008
#define ACM_MPEG_PRIVATEBIT 0x0001
#define ACM_MPEG_COPYRIGHT 0x0002
#define ACM_MPEG_ORIGINALHOME 0x0004
#define ACM_MPEG_PROTECTIONBIT 0x0008
#define ACM_MPEG_ID_MPEG1 0x0010

// The build stops here if a type width or packing change would shift a layout that is read by
// offset.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);
static_assert(offsetof(MPEG1WAVEFORMAT, dwHeadBitrate) == 20);

// The first character lands in the lowest byte, so 'Y','U','Y','2' gives 0x32595559. Going through
// BYTE keeps a negative char from sign-extending over the other characters.
constexpr DWORD MAKEFOURCC(char A, char B, char C, char D) {
  return DWORD(BYTE(A)) | DWORD(BYTE(B)) << 8 | DWORD(BYTE(C)) << 16 | DWORD(BYTE(D)) << 24;
}

// Media type helpers (the base library): formats and whole media types
// handed between filters live in task memory.
void FreeMediaType(AM_MEDIA_TYPE &Type);
// Frees the structure as well as what it holds, so it suits types from CreateMediaType; for one on
// the stack or inside another object use FreeMediaType.
void DeleteMediaType(AM_MEDIA_TYPE *Type);
HRESULT CopyMediaType(AM_MEDIA_TYPE *Target, const AM_MEDIA_TYPE *Source);
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *Source);
