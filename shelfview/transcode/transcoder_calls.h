// The transcoder library's calls that the MPEG-1 conversion uses, as one
// table. The wrapper makes every call through it, so that a test can stand
// in for the transcoder (a version it refuses, scene changes and decode
// errors at chosen places) without a second build of the library.
#pragma once

#include "recoder/pipeline/recoder.h"

namespace shelfview {

struct TranscoderCalls {
  int32_t (*GetVersion)(int32_t *Version);
  int32_t (*Init)(TranscodeHandle **Out);
  int32_t (*InitVal)(TranscodeHandle *Handle);
  int32_t (*GetInfo)(SystemStreamInfo *Info, TranscodeInBuffer *Block, TranscodeHandle *Handle);
  int32_t (*SetMethod)(SystemStreamInfo *Source, TranscodeTarget *Target, TranscodeOptions *Options,
                       TranscodeHandle *Handle);
  int32_t (*Input)(TranscodeInBuffer *Block, SystemStreamInfo *Info, TranscodeHandle *Handle);
  int32_t (*LastInput)(TranscodeInBuffer *Block, SystemStreamInfo *Info, TranscodeHandle *Handle);
  int32_t (*Output)(TranscodeOutBuffer *Out, TranscodeHandle *Handle);
  int32_t (*SceneChangeInfo)(uint32_t **Entries, uint32_t *PackBytes, TranscodeHandle *Handle);
  int32_t (*GetErrorInfo)(int32_t *Category, int32_t *Position, TranscodeHandle *Handle);
  int32_t (*Exit)(TranscodeHandle *Handle);
  int32_t (*Fine)();
};

// The suite's transcoder library (recoder).
const TranscoderCalls &recoderCalls();

// Whether the transcoder speaks the interface this suite was built for
// (version 2). A program refuses to convert anything otherwise.
bool CheckTranscoderVersion(const TranscoderCalls &Calls = recoderCalls());

} // namespace shelfview
