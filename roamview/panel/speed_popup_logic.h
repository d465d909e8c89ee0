// The playback speed pop-up without its window: a vertical slider from
// -200 (2.0x, at the top) to -20 (0.2x) in steps of 10, the wheel, the
// "1.0x" button, where it opens and when it closes itself (4 s untouched,
// 1 s after the last change).
//
// User-interface thread only.
#pragma once

#include <cstdint>

namespace roamview::panel {

inline constexpr int SpeedSliderMin = -200, SpeedSliderMax = -20;
inline constexpr unsigned SpeedTimerId = 129, SpeedTimerPeriod = 500;
inline constexpr uint32_t SpeedFirstClose = 4000, SpeedTouchedClose = 1000;

// The trackbar's vertical scroll codes.
enum SpeedScrollCode : int {
  SpeedLineUp = 0,
  SpeedLineDown = 1,
  SpeedPageUp = 2,
  SpeedPageDown = 3,
  SpeedThumbPosition = 4,
  SpeedThumbTrack = 5,
  SpeedTop = 6,
  SpeedBottom = 7,
  SpeedEndScroll = 8,
};

class IPlaybackRate {
public:
  virtual ~IPlaybackRate() = default;
  virtual double rate() = 0;
  virtual void setRate(double Rate) = 0;
};

class SpeedPopupLogic {
public:
  explicit SpeedPopupLogic(IPlaybackRate &Graph) : Graph(Graph) {}

  // Opening at tick Now: the slider from the graph's rate.
  void open(uint32_t Now);
  // A slider notification with the slider's position P.
  void scroll(int Code, int P, uint32_t Now);
  void wheel(int Delta, uint32_t Now);
  void normalSpeed(uint32_t Now);
  // Whether the popup closes at this tick of its timer.
  bool closesAt(uint32_t Now) const { return int32_t(Now - CloseAt) > 0; }

  int sliderValue() const { return SliderValue; }
  double rateOfSlider() const { return SliderValue * -0.01; }

private:
  IPlaybackRate &Graph;
  int SliderValue = -100;
  uint32_t CloseAt = 0;
};

// The top of the popup, client height h, opened at cursor height Y on a
// desktop H high.
int speedPopupTop(int Y, int ClientHeight, int DesktopHeight);

} // namespace roamview::panel
