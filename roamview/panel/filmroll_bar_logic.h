// The film-roll bar's coupling of the strip to playback, without its
// window: while synchronised the strip follows every playback position;
// any strip gesture stops following and shows the time under the strip's
// middle; reflecting seeks playback to that time, in whole seconds, half a
// second early so that the picture the user picked is not passed by.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace roamview::panel {

// The strip's registered messages that reach the bar.
enum class StripNotice { SingleClick, DoubleClick, SliderTrack, Drag, SliderEnd };

// What the bar does to its strip, its buttons and its owner.
class IFilmRollBarHost {
public:
  virtual ~IFilmRollBarHost() = default;
  virtual bool stripSetCentre(uint32_t Ms) = 0;
  virtual uint32_t stripCentre() = 0;
  virtual void stripRepaint() = 0;
  virtual void stripHold(unsigned Ms) = 0;
  virtual void stripActivate(bool On) = 0;
  virtual void stripStartFollow() = 0; // also lets SetCentre work again
  virtual void stripShowCentreLine(bool On) = 0;
  virtual void stripFocus() = 0;
  // Buttons 1063 "M2F" and 1064 "F2M".
  virtual void enableSyncButtons(bool On) = 0;
  // "play seek" to the owner, in seconds.
  virtual void postPlaySeek(uint32_t Seconds) = 0;
  // The position texts for a strip time; 0 erases them.
  virtual void showTimes(uint32_t Ms) = 0;
  // Whether the player has a source loaded.
  virtual bool sourceLoaded() = 0;
};

inline constexpr unsigned ReflectHoldMs = 2000;

class FilmRollBarLogic {
public:
  explicit FilmRollBarLogic(IFilmRollBarHost &Host) : Host(Host) {}

  void SetPlaybackTime(uint32_t Ms);
  void StartSync();
  void StopSync();
  void EnableSyncButtons(bool On);
  void Wheel();
  // 1 when button 1064 was enabled and reflecting ran.
  bool ReflectIfEnabled();
  void Reflect();
  // A strip notice with its lParam.
  void onStrip(StripNotice Notice, int32_t Param);
  // Button 1063 "M2F": back to the playback time, following it.
  void onSyncToMonitor();

  bool synchronised() const { return Synchronised; }
  bool buttonsEnabled() const { return ButtonsEnabled; }
  uint32_t playbackTime() const { return PlaybackTime; }

private:
  void stopFollowing();
  void setButtons(bool On);

  IFilmRollBarHost &Host;
  bool Synchronised = false;
  bool ButtonsEnabled = false;
  uint32_t PlaybackTime = 0;
};

// The second "play seek" asks for after reflecting time Ms.
inline uint32_t reflectSecond(uint32_t Ms) { return Ms >= 500 ? (Ms - 500) / 1000 : 0; }
// A position text: sign (blank or "-"), hours, minutes, seconds, two blanks.
std::string formatBarTime(int64_t Ms);

} // namespace roamview::panel
