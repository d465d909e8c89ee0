#include "shelfview/transcode/transcoder_calls.h"

namespace shelfview {

// The table holds our own functions that call the library, never the
// library's addresses: a call is bound when first made, so a transcoder of
// another version that lacks a call still lets a program start and refuse
// it through the version check, instead of failing to load.
const TranscoderCalls &recoderCalls() {
  static const TranscoderCalls Calls{
      [](int32_t *V) { return TranscoderGetVersion(V); },
      [](TranscodeHandle **Out) { return SystemTranscodeInit(Out); },
      [](TranscodeHandle *H) { return SystemTranscodeInitVal(H); },
      [](SystemStreamInfo *I, TranscodeInBuffer *B, TranscodeHandle *H) { return SystemGetInfo(I, B, H); },
      [](SystemStreamInfo *S, TranscodeTarget *T, TranscodeOptions *O, TranscodeHandle *H) {
        return SystemSetTranscodeMethod(S, T, O, H);
      },
      [](TranscodeInBuffer *B, SystemStreamInfo *I, TranscodeHandle *H) { return SystemTranscodeInput(B, I, H); },
      [](TranscodeInBuffer *B, SystemStreamInfo *I, TranscodeHandle *H) {
        return SystemTranscodeLastInput(B, I, H);
      },
      [](TranscodeOutBuffer *O, TranscodeHandle *H) { return SystemTranscodeOutput(O, H); },
      [](uint32_t **E, uint32_t *P, TranscodeHandle *H) { return SystemSceneChangeInfo(E, P, H); },
      [](int32_t *C, int32_t *P, TranscodeHandle *H) { return SystemGetErrorInfo(C, P, H); },
      [](TranscodeHandle *H) { return SystemTranscodeExit(H); },
      [] { return SystemTranscodeFine(); },
  };
  return Calls;
}

bool CheckTranscoderVersion(const TranscoderCalls &Calls) {
  if (!Calls.GetVersion)
    return false;
  int32_t Version = 0;
  return Calls.GetVersion(&Version) == 1 && Version == kTranscoderVersion;
}

} // namespace shelfview
