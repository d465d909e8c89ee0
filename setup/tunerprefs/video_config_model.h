// The video configuration dialog's state and rules: the input choice, the
// four picture sliders (range, page, ticks, position) and what each change
// sends to the hardware, Default and OK. The picture records are the call's
// (TunerPrefsApp); item k of the input choice is input k + 1.
#pragma once

#include "setup/tunerprefs/tunerprefs_app.h"

#include <array>
#include <string>
#include <vector>

namespace tunerprefs {

struct SliderState {
  int Min = 0;
  int Max = 100;
  int Page = 1;
  int Tick = 10;
  int Pos = 0;
  bool Ranged = false; // the hardware gave this slider its range
};

class VideoConfigModel {
public:
  enum Slider { Brightness, Contrast, Hue, Saturation, SliderCount };

  explicit VideoConfigModel(TunerPrefsApp &App);

  // ---- What the dialog shows --------------------------------------------------
  const std::vector<std::string> &inputItems() const { return Inputs; }
  int inputSelected() const { return InputSelected; }
  const SliderState &slider(Slider Which) const { return Sliders[Which]; }
  uint16_t tvChannel() const { return TvChannel; }
  // The slider of a control identifier (7153-7156), or SliderCount.
  static Slider sliderOf(int Control);

  // ---- Notifications ------------------------------------------------------------
  void start();
  void selectInput(int Index);
  void sliderMoved(Slider Which, int Pos);
  HRESULT restoreDefaults();
  // Stores the settings of every initialised input (nothing while recording).
  void ok();

private:
  void setSliderRanges();
  HRESULT showPictureSettings();
  PictureSettings *selectedPicture() { return App.picture(size_t(InputSelected < 0 ? 0 : InputSelected)); }

  TunerPrefsApp &App;
  std::vector<std::string> Inputs;
  int InputSelected = -1;
  uint16_t TvChannel = 1;
  std::array<SliderState, SliderCount> Sliders{};
};

} // namespace tunerprefs
