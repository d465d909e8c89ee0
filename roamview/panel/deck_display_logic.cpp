#include "roamview/panel/deck_display_logic.h"

#include <cstdio>

namespace roamview::panel {

namespace {

const std::string BlankTime(24, ' ');

std::string formatTime(const char *Format, uint32_t Ms) {
  if (Ms == NoTime)
    return BlankTime;
  char Text[40];
  std::snprintf(Text, sizeof Text, Format, unsigned(Ms / 3600000), unsigned(Ms % 3600000 / 60000),
                unsigned(Ms % 60000 / 1000));
  return Text;
}

} // namespace

std::string formatElapsed(uint32_t Ms) { return formatTime("%02u:%02u:%02u", Ms); }
std::string formatLength(uint32_t Ms) { return formatTime("%03u:%02u:%02u", Ms); }

bool DeckDisplayLogic::setTime(uint32_t &Shown, uint32_t Ms) {
  // Playback moves forward: steps of up to a second are left to the next
  // whole second. Any step back (a seek) shows at once, as does any time
  // after blanks.
  if (Shown != NoTime && Ms - Shown <= 1000)
    return false;
  // The blanks' value is kept as it is, not rounded into a time.
  Shown = Ms == NoTime ? NoTime : Ms / 1000 * 1000;
  return true;
}

bool DeckDisplayLogic::SetSoundMode(uint16_t Mode) {
  if (Mode == SoundMode)
    return false;
  SoundMode = Mode;
  return true;
}

void DeckDisplayLogic::SetRecordingMode(int Code) {
  switch (Code) {
  case 1:
    RecordingMode = "[LP]";
    break;
  case 4:
    RecordingMode = "[HQ]";
    break;
  case 2:
  case 3:
    RecordingMode = "[SP]";
    break;
  default:
    RecordingMode.clear();
    break;
  }
}

bool DeckDisplayLogic::SetChannelText(const std::string &Text) {
  if (Text == ShownChannel)
    return false;
  Channel = ShownChannel = Text;
  if (Blink > 0)
    return false;
  Blink = 1;
  return true;
}

bool DeckDisplayLogic::blinkTick() {
  if (Blink == 10) {
    if (ShownChannel.empty())
      ShownChannel = Channel;
    Blink = 0;
    return false;
  }
  ShownChannel = Blink % 2 ? Channel : std::string();
  ++Blink;
  return true;
}

void DeckDisplayLogic::Reset() {
  Elapsed = Length = 0;
  SoundMode = 0;
  RecordingMode.clear();
  Channel.clear();
  ShownChannel.clear();
}

unsigned DeckDisplayLogic::clickCommand(int Current) const {
  if (DeckKind == DeckTv)
    return Current != DeckTv ? SwitchToTvDeck : 0;
  return Current != DeckPlayback ? SwitchToPlaybackDeck : 0;
}

} // namespace roamview::panel
