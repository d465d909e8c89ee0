// The explorer's conversion settings: unlike the converter, it lets the
// suite's "GOPLimit" value choose the group length.
#include "shelfview/lib/suite_programs.h"
#include "shelfview/transcode/mpeg_transcoder.h"

namespace shelfview {

namespace {
constexpr int kGopLimitValue = 9; // ReadSuiteValue's index of "GOPLimit"
}

TranscoderSettings explorerTranscoderSettings() {
  TranscoderSettings S;
  S.GopLimitText = [] {
    std::string Text;
    ReadSuiteValue(kGopLimitValue, Text);
    return Text;
  };
  S.ShowErrorInfo = showErrorInfoOfProfile;
  return S;
}

} // namespace shelfview
