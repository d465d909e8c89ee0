// The transcoder's records: what a caller hands in and reads back. The
// caller owns every record; the library only fills and advances them.
#pragma once

#include <cstdint>

// A first time stamp nobody has seen yet: low word all ones, high word 0.
// Any other value counts as known.
constexpr uint64_t kTimeStampUnknown = 0xFFFFFFFFull;

// Free-slot marks of the stream tables (any stream of that kind may take it).
constexpr uint8_t kFreeVideoSlot = 0xB9;
constexpr uint8_t kFreeAudioSlot = 0xB8;

struct VideoStreamInfo {
  uint8_t nStreamId;        // 0xE0-0xEF, or kFreeVideoSlot
  uint64_t nFirstTimeStamp; // 90 kHz PTS of the packet that made the stream known
  int32_t nKind;            // source: 1 MPEG-1, 2 MPEG-2 progressive, 3 MPEG-2 interlaced; target: 0
  int32_t nCodedWidth, nCodedHeight;    // rounded up to multiples of 16
  int32_t nChromaWidth, nChromaHeight;  // half the coded sizes
  int32_t nDisplayWidth, nDisplayHeight;
  int32_t nLineStandard;    // target only: 2 = 525 lines
  int32_t nBitRate;         // bit/s, 0 for the variable-rate mark
  int32_t nVbvDelay;
  int32_t nFrameRateCode;
  int32_t nVbvSize;         // bytes
  int32_t nGopLength;       // target only
};

struct AudioStreamInfo {
  uint8_t nStreamId;        // 0xC0-0xDF, or kFreeAudioSlot
  uint64_t nFirstTimeStamp;
  int32_t nLayer;           // 1 for Layer II, the only layer accepted
  int32_t nFrequencyIndex;  // 0 44100, 1 48000, 2 32000 Hz
  int32_t nMode;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  double dBitRate;          // bit/s
};

constexpr int kVideoSlots = 17;
constexpr int kAudioSlots = 33;

struct SystemStreamInfo {
  uint32_t nPackLayer;      // 0 MPEG-1 packs, 1 MPEG-2 packs
  uint8_t nStreamCount;
  uint8_t nVideoCount;
  uint8_t nAudioCount;
  int32_t nSelectedVideo;   // -1 none
  VideoStreamInfo *pVideo[kVideoSlots];
  int32_t nSelectedAudio;   // -1 none
  AudioStreamInfo *pAudio[kAudioSlots];
};

// One block of the source. A header that runs past the block's end is read
// on from the continuation (the block that follows), never further.
struct TranscodeInBuffer {
  uint32_t nBytesLeft;
  const uint8_t *pRead;
  const uint8_t *pStart;          // the caller's
  TranscodeInBuffer *pContinuation;
  uint32_t Reserved[5];
};

struct TranscodeOutBuffer {
  uint32_t nBytes;
  uint8_t *pWrite;
  uint8_t *pStart;
};

// Seconds by which the audio starts after the video (negative: before).
// Either first time stamp still unknown gives 0: the streams are then
// taken to start together rather than shifted by a meaningless amount.
double audioStartOffsetSeconds(const VideoStreamInfo &Video, const AudioStreamInfo &Audio);
