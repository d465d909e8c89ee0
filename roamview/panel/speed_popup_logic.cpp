/*
 * Turns slider, wheel and button input into playback rates and closing times. The slider value is
 * the negated rate in hundredths, and each input moves the closing time on. open must come first,
 * since it takes the starting value from the graph.
 */
#include "roamview/panel/speed_popup_logic.h"

namespace roamview::panel {

namespace {

int clampSlider(int Value) {
  return Value > SpeedSliderMax ? SpeedSliderMax : Value < SpeedSliderMin ? SpeedSliderMin : Value;
}

} // namespace

void SpeedPopupLogic::open(uint32_t Now) {
  SliderValue = clampSlider(int(Graph.rate() * -100.0));
  CloseAt = Now + SpeedFirstClose;
}

// Line and page codes step from the stored value and use P only for the limit test. Dragging
// changes just the stored value; the graph gets its rate at the end of the scroll.
void SpeedPopupLogic::scroll(int Code, int P, uint32_t Now) {
  switch (Code) {
  case SpeedLineUp:
  case SpeedPageUp:
    if (P > SpeedSliderMin)
      SliderValue -= 10;
    break;
  case SpeedLineDown:
  case SpeedPageDown:
    if (P < SpeedSliderMax)
      SliderValue += 10;
    break;
  case SpeedTop:
    SliderValue = SpeedSliderMin;
    break;
  case SpeedBottom:
    SliderValue = SpeedSliderMax;
    break;
  case SpeedEndScroll:
    Graph.setRate(rateOfSlider());
    break;
  default: // thumb tracking, thumb position and any other code
    // Integer division drops the last digit towards zero: -157 becomes -150.
    SliderValue = P / 10 * 10;
    break;
  }
  // A value off the slider's scale never reaches the graph.
  SliderValue = clampSlider(SliderValue);
  CloseAt = Now + SpeedTouchedClose;
}

void SpeedPopupLogic::wheel(int Delta, uint32_t Now) {
  SliderValue = clampSlider(SliderValue + 10 * (Delta / 120));
  Graph.setRate(rateOfSlider());
  CloseAt = Now + SpeedTouchedClose;
}

void SpeedPopupLogic::normalSpeed(uint32_t Now) {
  SliderValue = -100;
  Graph.setRate(1.0);
  CloseAt = Now + SpeedTouchedClose;
}

int speedPopupTop(int Y, int ClientHeight, int DesktopHeight) {
  // With a height of 150 on a desktop of 1080, Y = 540 gives 490; Y = 1000 would reach 1100, so
  // the top becomes 890.
  if (DesktopHeight < Y + ClientHeight / 2 + 25)
    return DesktopHeight - ClientHeight - 40;
  return Y - ClientHeight / 2 + 25;
}

} // namespace roamview::panel
