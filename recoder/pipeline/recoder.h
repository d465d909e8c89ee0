// The transcoder library's exports: an MPEG-2 (or MPEG-1) program stream in,
// a VideoCD-type MPEG-1 system stream out (352-pixel video at 1151929 bit/s,
// Layer II audio at 44100 Hz and 224000 bit/s, packs of 2324 bytes).
//
// Calling order (every caller):
//   1. TranscoderGetVersion must report 2.
//   2. Prepare the source SystemStreamInfo and the TranscodeTarget (every
//      table slot pointing at an entry, video ids 0xB9, audio ids 0xB8,
//      first time stamps kTimeStampUnknown, selections -1); SystemTranscodeInit.
//   3. SystemGetInfo on blocks from the start of the source until a video
//      and an audio stream exist and both first time stamps are known.
//   4. Select both (index 0); SystemTranscodeInitVal.
//   5. Fill the target entries; SystemSetTranscodeMethod.
//   6. From the start of the source again, per block: SystemTranscodeInput,
//      then SystemTranscodeOutput once, and while the input said 1, again
//      until it returns 0. Take the bytes of every output call.
//   7. SystemTranscodeLastInput with the last block; SystemTranscodeOutput
//      until it returns 6.
//   8. SystemTranscodeExit, SystemTranscodeFine.
// Each input block names the block after it as its continuation.
//
// No threads, no locks: a handle is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"
#include "recoder/transcoder/transcoder.h"

struct TranscodeHandle;  // opaque
struct AudioSide;        // opaque: the audio half of a conversion
struct VideoSide;        // opaque: the video half of a conversion

// The wanted output, described like a source.
using TranscodeTarget = SystemStreamInfo;

// Option records passed through unread: the target entries fix the method.
struct TranscodeOptions {
  void *pVideo;  // 84 bytes
  void *pAudio;  // 20 bytes
};

enum TranscodeErrorCategory : int32_t {
  TEC_AUDIO_DECODE = 16,
  TEC_VIDEO_DECODE = 32,
  TEC_SYSTEM_DEMUX = 48,
  TEC_AUDIO_ENCODE = 64,
  TEC_VIDEO_ENCODE = 80,
  TEC_SYSTEM_MUX = 96,
};

// Results of SystemTranscodeOutput.
enum : int32_t {
  TRANSCODE_GIVE_INPUT = 0,   // nothing more can be done without input
  TRANSCODE_CALL_AGAIN = 1,
  TRANSCODE_BYTES = 2,        // bytes are ready
  TRANSCODE_FAILED = 5,       // the handle can only be closed
  TRANSCODE_FINISHED = 6,
  TRANSCODE_DECODE_ERROR = 7, // call SystemGetErrorInfo
};

constexpr int32_t kTranscoderVersion = 2;
constexpr uint32_t kTranscodePackBytes = 2324;

TAVISK_EXPORT int32_t TranscoderGetVersion(int32_t *Version);
TAVISK_EXPORT int32_t SystemTranscodeInit(TranscodeHandle **Out);
TAVISK_EXPORT int32_t SystemTranscodeInitVal(TranscodeHandle *Handle);
// 0 used up; 1 used up, drain the audio first; 2 video or 3 audio overflow;
// 4 unparsable (or a picture size the transcoder cannot take); 5 end code.
TAVISK_EXPORT int32_t SystemGetInfo(SystemStreamInfo *Info, TranscodeInBuffer *Block, TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemSetTranscodeMethod(SystemStreamInfo *Source, TranscodeTarget *Target,
                                               TranscodeOptions *Options, TranscodeHandle *Handle);
// As SystemGetInfo; 1 also when the decoder's input has less room than the block had.
TAVISK_EXPORT int32_t SystemTranscodeInput(TranscodeInBuffer *Block, SystemStreamInfo *Info,
                                           TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemTranscodeLastInput(TranscodeInBuffer *Block, SystemStreamInfo *Info,
                                               TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemTranscodeOutput(TranscodeOutBuffer *Out, TranscodeHandle *Handle);
// The packs (counted from 1) of the last bytes handed out in which a scene change begins.
TAVISK_EXPORT int32_t SystemSceneChangeInfo(uint32_t **Entries, uint32_t *PackBytes, TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemGetErrorInfo(int32_t *Category, int32_t *Position, TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemTranscodeExit(TranscodeHandle *Handle);
TAVISK_EXPORT int32_t SystemTranscodeFine();

// The two halves one at a time; the System calls above do all of this
// themselves. Each returns 0, or -1 for a missing argument.
// A new audio side, reset, in place of the handle's (whose queue the
// demultiplexer then fills); -1 without memory, or once the handle's
// multiplexer draws on the old side's encoder.
TAVISK_EXPORT int32_t AudioTranscodeInit(TranscodeHandle *Handle);
// Empties the queues and closes the decoder and encoder.
TAVISK_EXPORT int32_t AudioTranscodeInitVal(AudioSide *Side);
// Binds both entries and fixes the encoder's parameters; Options is not read.
TAVISK_EXPORT int32_t AudioSetTranscodeMethod(AudioStreamInfo *Source, AudioStreamInfo *Target, void *Options,
                                              AudioSide *Side);
TAVISK_EXPORT int32_t AudioTranscodeLastInput(void *Unused, AudioSide *Side);
// Frees a side the caller holds (never one linked into a handle).
TAVISK_EXPORT int32_t AudioTranscodeFine(AudioSide *Side);
// A new video side of the caller's, reset; -1 without memory.
TAVISK_EXPORT int32_t VideoTranscodeInit(VideoSide **Out);
TAVISK_EXPORT int32_t VideoTranscodeInitVal(VideoSide *Side);
// Fills the encoder's parameter record from both entries and gives the
// source the target's frame rate code; Options is not read.
TAVISK_EXPORT int32_t VideoSetTranscodeMethod(VideoStreamInfo *Source, VideoStreamInfo *Target, void *Options,
                                              VideoSide *Side);
// Once the side holds data: opens the decoder (-1 when it cannot) and marks
// the encoder stage open.
TAVISK_EXPORT int32_t VideoTranscodeOutput(void *Unused, VideoSide *Side);
TAVISK_EXPORT int32_t VideoTranscodeLastInput(void *Unused, VideoSide *Side);
TAVISK_EXPORT int32_t VideoTranscodeFine(VideoSide *Side);

// Exported for the maker's callers, doing nothing (0).
TAVISK_EXPORT int32_t AudioGetInfo();
TAVISK_EXPORT int32_t AudioTranscodeExit();
TAVISK_EXPORT int32_t AudioTranscodeInput();
TAVISK_EXPORT int32_t AudioTranscodeOutput();
TAVISK_EXPORT int32_t VideoGetInfo();
TAVISK_EXPORT int32_t VideoSceneChangeInfo();
TAVISK_EXPORT int32_t VideoTranscodeExit();
TAVISK_EXPORT int32_t VideoTranscodeInput();
