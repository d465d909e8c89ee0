/*
 * Keeps the picture settings of the inputs in step between the application's records, the slider
 * states a dialog reads and the tuner interface. start() builds the input list, settles which TV
 * channel to return to and loads the sliders; selectInput() retunes where allowed and loads them
 * again. sliderMoved() and restoreDefaults() change the selected record first and then the
 * hardware, which is left alone during a recording. ok() finally hands the loaded records to the
 * tuner for storing.
 */
#include "setup/tunerprefs/video_config_model.h"

#include "setup/tunerprefs/channel_list_model.h"
#include "setup/tunerprefs/resource_ids.h"

#include "capgraph/capgraph.h"
#include "lookup/chandb/chandb.h"

namespace tunerprefs {

namespace {

using RangeQuery = HRESULT (STDMETHODCALLTYPE IQvxlTVTuner::*)(DWORD *, DWORD *, DWORD *, DWORD *, DWORD *);
using ValueSetter = HRESULT (STDMETHODCALLTYPE IQvxlTVTuner::*)(DWORD);

// Both tables are indexed by Slider, so their entries must stay in the enum's order; a swap would
// make one slider drive another setting.
constexpr RangeQuery RangeQueries[] = {&IQvxlTVTuner::GetVidProcAmpRangeBri, &IQvxlTVTuner::GetVidProcAmpRangeCon,
                                       &IQvxlTVTuner::GetVidProcAmpRangeHue, &IQvxlTVTuner::GetVidProcAmpRangeSat};
constexpr ValueSetter Setters[] = {&IQvxlTVTuner::SetVidProcAmpParamBri, &IQvxlTVTuner::SetVidProcAmpParamCon,
                                   &IQvxlTVTuner::SetVidProcAmpParamHue, &IQvxlTVTuner::SetVidProcAmpParamSat};

// The default branch also takes SliderCount, so callers must pass a real slider; sliderMoved()
// checks this before it calls.
int &fieldOf(PictureSettings &P, VideoConfigModel::Slider Which) {
  switch (Which) {
  case VideoConfigModel::Brightness:
    return P.Brightness;
  case VideoConfigModel::Contrast:
    return P.Contrast;
  case VideoConfigModel::Hue:
    return P.Hue;
  default:
    return P.Saturation;
  }
}

} // namespace

VideoConfigModel::VideoConfigModel(TunerPrefsApp &App) : App(App) {}

VideoConfigModel::Slider VideoConfigModel::sliderOf(int Control) {
  switch (Control) {
  case IdcBrightness:
    return Brightness;
  case IdcContrast:
    return Contrast;
  case IdcHue:
    return Hue;
  case IdcSaturation:
    return Saturation;
  // SliderCount means no slider, and sliderMoved() ignores it.
  default:
    return SliderCount;
  }
}

void VideoConfigModel::start() {
  Inputs.clear();
  for (const InputEntry &Input : App.inputs())
    Inputs.push_back(Input.Name);
  InputSelected = Inputs.empty() ? -1 : 0;

  uint16_t First = 0;
  // A return of 0 means a channel was found; otherwise channel 1 is the one to go back to.
  TvChannel = CHANDB_Get1stKavofromChannelSDB(&First) == 0 ? First : 1;
  uint16_t Current = 0;
  if (SUCCEEDED(App.GetCurrentChannel(&Current))) {
    // Adjusting an external input's picture starts from the TV's.
    if (!isTunerChannel(Current))
      App.TuneChannel(TvChannel);
    else
      TvChannel = Current;
  }
  setSliderRanges();
  showPictureSettings();
}

void VideoConfigModel::setSliderRanges() {
  IQvxlTVTuner *Tuner = App.tuner();
  if (!Tuner)
    return;
  for (int I = 0; I < SliderCount; ++I) {
    DWORD Min = 0, Max = 0, Step = 0, Default = 0, Flags = 0;
    // The first query that fails ends the loop, and the sliders from there on keep the range they
    // had.
    if (FAILED((Tuner->*RangeQueries[I])(&Min, &Max, &Step, &Default, &Flags)))
      return;
    SliderState &S = Sliders[size_t(I)];
    S.Min = int(Min);
    S.Max = int(Max);
    // Integer division: a range of 0 to 255 gives a Page of 2 and a Tick of 25.
    S.Page = (S.Max - S.Min) / 100;
    S.Tick = (S.Max - S.Min) / 10;
    S.Ranged = true;
  }
}

HRESULT VideoConfigModel::showPictureSettings() {
  PictureSettings *P = selectedPicture();
  if (!P)
    return E_FAIL;
  // A record is read from the tuner while its InitFlag is 0. Once loaded it is shown from memory,
  // so unsaved changes survive a switch to another input and back.
  if (P->InitFlag == 0) {
    IQvxlTVTuner *Tuner = App.tuner();
    DWORD Init = 0, Bri = 0, Con = 0, HueValue = 0, Sat = 0;
    if (!Tuner || FAILED(Tuner->ReadRegVidProcAmpParam(DWORD(P->InputNumber), &Init, &Bri, &Con, &HueValue, &Sat)))
      return E_FAIL;
    P->InitFlag = int(Init);
    P->Brightness = int(Bri);
    P->Contrast = int(Con);
    P->Hue = int(HueValue);
    P->Saturation = int(Sat);
  }
  for (int I = 0; I < SliderCount; ++I)
    Sliders[size_t(I)].Pos = fieldOf(*P, Slider(I));
  return S_OK;
}

void VideoConfigModel::selectInput(int Index) {
  InputSelected = Index;
  PictureSettings *P = selectedPicture();
  if (P && !App.IsRecording() && App.GetHardwareValue7(P->InputNumber) != 0) {
    uint16_t Id = 0;
    // An input counts as external when it has a channel of its own outside the tuner's range; for
    // the others the remembered TV channel is tuned.
    const bool External = CHANDB_InputIndextoKavo(uint16_t(P->InputNumber), &Id) == 0 && !isTunerChannel(Id);
    App.TuneChannel(External ? Id : TvChannel);
  }
  setSliderRanges();
  showPictureSettings();
}

void VideoConfigModel::sliderMoved(Slider Which, int Pos) {
  if (Which >= SliderCount)
    return;
  Sliders[Which].Pos = Pos;
  PictureSettings *P = selectedPicture();
  if (!P)
    return;
  fieldOf(*P, Which) = Pos;
  // During a recording the record and the slider position still follow the user, but the hardware
  // is not touched.
  if (IQvxlTVTuner *Tuner = App.tuner(); Tuner && !App.IsRecording())
    (Tuner->*Setters[Which])(DWORD(Pos));
}

HRESULT VideoConfigModel::restoreDefaults() {
  PictureSettings *P = selectedPicture();
  IQvxlTVTuner *Tuner = App.tuner();
  if (!P || !Tuner)
    return E_FAIL;
  DWORD Bri = 0, Con = 0, HueValue = 0, Sat = 0;
  if (HRESULT Result = Tuner->GetVidProcAmpParamDefault(&Bri, &Con, &HueValue, &Sat); FAILED(Result))
    return Result;
  P->Brightness = int(Bri);
  P->Contrast = int(Con);
  P->Hue = int(HueValue);
  P->Saturation = int(Sat);
  if (!App.IsRecording())
    if (HRESULT Result = Tuner->SetVidProcAmpParam(Bri, Con, HueValue, Sat); FAILED(Result))
      return Result;
  return showPictureSettings();
}

void VideoConfigModel::ok() {
  IQvxlTVTuner *Tuner = App.tuner();
  if (!Tuner || App.IsRecording())
    return;
  for (size_t K = 0; K < Inputs.size(); ++K) {
    const PictureSettings *P = App.picture(K);
    // Inputs whose record was never loaded still have InitFlag 0 and are skipped, so their stored
    // values stay as they are.
    if (P && P->InitFlag != 0 && App.GetHardwareValue7(P->InputNumber) != 0)
      Tuner->WriteRegVidProcAmpParam(DWORD(P->InputNumber), DWORD(P->Brightness), DWORD(P->Contrast),
                                     DWORD(P->Hue), DWORD(P->Saturation));
  }
}

} // namespace tunerprefs
