#include "shelfview/transcode/transcoder_calls.h"

namespace shelfview {

const TranscoderCalls &recoderCalls() {
  static const TranscoderCalls Calls{
      TranscoderGetVersion,  SystemTranscodeInit,      SystemTranscodeInitVal, SystemGetInfo,
      SystemSetTranscodeMethod, SystemTranscodeInput, SystemTranscodeLastInput, SystemTranscodeOutput,
      SystemSceneChangeInfo, SystemGetErrorInfo,       SystemTranscodeExit,    SystemTranscodeFine,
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
