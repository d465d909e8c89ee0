/*
 * Decides when the strip follows playback and when playback follows the strip. The owner feeds in
 * playback times and strip notices; the class updates its flags and answers through Host.
 * Synchronised gates whether a playback time moves the strip, while ButtonsEnabled mirrors the
 * last state sent to the buttons and gates ReflectIfEnabled.
 */
#include "roamview/panel/filmroll_bar_logic.h"

#include <cstdio>

namespace roamview::panel {

void FilmRollBarLogic::setButtons(bool On) {
  ButtonsEnabled = On;
  Host.enableSyncButtons(On);
}

void FilmRollBarLogic::stopFollowing() {
  Synchronised = false;
  setButtons(true);
  Host.stripShowCentreLine(false);
}

void FilmRollBarLogic::SetPlaybackTime(uint32_t Ms) {
  // The time is kept even while not following, so that onSyncToMonitor can return to it.
  PlaybackTime = Ms;
  if (!Synchronised)
    return;
  Host.stripSetCentre(Ms);
  Host.stripRepaint();
}

void FilmRollBarLogic::StartSync() {
  Synchronised = true;
  setButtons(false);
  Host.stripActivate(true);
  Host.stripStartFollow();
  Host.stripShowCentreLine(true);
}

void FilmRollBarLogic::StopSync() {
  Synchronised = false;
  setButtons(true);
  PlaybackTime = 0;
}

void FilmRollBarLogic::EnableSyncButtons(bool On) {
  Host.stripActivate(On);
  Host.stripRepaint();
  setButtons(On && !Synchronised && Host.sourceLoaded());
}

void FilmRollBarLogic::Wheel() { stopFollowing(); }

bool FilmRollBarLogic::ReflectIfEnabled() {
  if (!ButtonsEnabled)
    return false;
  Reflect();
  return true;
}

void FilmRollBarLogic::Reflect() {
  Host.stripHold(ReflectHoldMs);
  EnableSyncButtons(false);
  // A centre of 10400 ms asks for second 9: (10400 - 500) / 1000.
  Host.postPlaySeek(reflectSecond(Host.stripCentre()));
  Host.stripFocus();
}

void FilmRollBarLogic::onStrip(StripNotice Notice, int32_t Param) {
  switch (Notice) {
  case StripNotice::SingleClick:
    stopFollowing();
    break;
  case StripNotice::DoubleClick:
    // Set before SetPlaybackTime, which would otherwise leave the strip where it is; Reflect then
    // reads the new centre back from the strip.
    Synchronised = true;
    setButtons(true);
    SetPlaybackTime(uint32_t(Param));
    Reflect();
    break;
  case StripNotice::SliderTrack:
    Host.showTimes(uint32_t(Param));
    break;
  case StripNotice::Drag:
  case StripNotice::SliderEnd:
    Synchronised = false;
    setButtons(true);
    Host.stripSetCentre(uint32_t(Param));
    Host.stripShowCentreLine(false);
    Host.showTimes(uint32_t(Param));
    break;
  }
}

void FilmRollBarLogic::onSyncToMonitor() {
  StartSync();
  // Replays the stored time now that following is on, so the strip jumps without waiting for the
  // next playback position.
  SetPlaybackTime(PlaybackTime);
}

std::string formatBarTime(int64_t Ms) {
  const char Sign = Ms < 0 ? '-' : ' ';
  // Formatting the magnitude rounds towards zero: -1500 ms reads "-00:00:01".
  const uint64_t A = uint64_t(Ms < 0 ? -Ms : Ms);
  char Text[40];
  std::snprintf(Text, sizeof Text, "%c%02u:%02u:%02u  ", Sign, unsigned(A / 3600000), unsigned(A % 3600000 / 60000),
                unsigned(A % 60000 / 1000));
  return Text;
}

} // namespace roamview::panel
