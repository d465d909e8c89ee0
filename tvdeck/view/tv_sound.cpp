// How deck A sounds: the TV sound mode (chosen from the sound menu or with
// the cycle key, and put back within a second when the decoder falls back
// to its own), the sound menu's slots, and the volume keys.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

namespace tvdeck {

namespace {
constexpr UINT AudioModeCheckMs = 1000;
// The view's volume keys move a twentieth of the scale.
constexpr double ViewVolumeRate = 0.05;
constexpr DWORD MasterLine = 0, MasterSource = 9999;
} // namespace

HMENU CChildView::frameMenu() const { return ::GetMenu(::GetParent(GetSafeHwnd())); }

// The callers here pass the mode the tuner reports, not the user's choice. Outside the other
// regions only 0x10 to 0x12, 0x20 to 0x22 and 0x40 to 0x42 pass.
bool CChildView::vwIsValidAudioMode(DWORD Mode) const {
  if (theDeck().apIsOtherRegion())
    return true;
  for (DWORD Valid : {16u, 17u, 18u, 32u, 33u, 34u, 64u, 65u, 66u})
    if (Mode == Valid)
      return true;
  return false;
}

// In the regions with mono and stereo, the language modes follow what the
// user chose last: mono stays mono.
DWORD CChildView::vwMapTVAudioMode(DWORD Mode) const {
  // m_nTVAudioMode is read as the user's choice, so a caller with a new choice must store it
  // first. vwSetAudioMode and OnAudioCycle do, and their mode then maps to itself.
  const CRerarApp &App = theDeck();
  if (!App.apIsOtherRegion() || Mode < 1 || Mode > 34)
    return Mode;
  const DWORD Current = App.m_nTVAudioMode;
  if (Mode == SoundMono)
    return SoundMono;
  if (Mode == SoundStereo)
    return Current == SoundMono ? SoundMono : SoundStereo;
  if (Mode == SoundMain || Mode == SoundSub) {
    if (Current == SoundMono)
      return SoundMono;
    // A tuner that reports SoundSub while SoundStereo is chosen is therefore set to SoundMain.
    if (Current == SoundStereo || Current == SoundMain)
      return SoundMain;
    return SoundSub;
  }
  return Mode;
}

void CChildView::vwSaveTVAudioMode(DWORD Mode) {
  CRerarApp &App = theDeck();
  if (App.apIsOtherRegion()) {
    const char *Name = Mode == SoundMono     ? "AUDIOMODE_MONO"
                       : Mode == SoundStereo ? "AUDIOMODE_STEREO"
                       : Mode == SoundMain   ? "AUDIOMODE_STEREO_MAIN"
                       : Mode == SoundSub    ? "AUDIOMODE_STEREO_SUB"
                                             : "UnKnown Audio Mode![Mono]";
    App.apTrace("%s\n", Name);
  }
  App.m_Settings.TVAudioMode = Mode;
  App.apWriteSettings();
}

// In the other regions the tuner's own mode is mapped against the user's choice and set again.
// Elsewhere the reported mode only has to be valid, and the user's choice replaces it.
void CChildView::vwCheckTVAudioMode() {
  CRerarApp &App = theDeck();
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (!Tuner || App.m_bRsvSoon || App.m_bRsvStarting || m_bSettingsOpen)
    return;
  DWORD Mode = 0;
  if (FAILED(Tuner->GetTVAudioMode(&Mode))) {
    App.apTrace("オーディオモード取得失敗\n");
    return;
  }
  if (!App.apIsOtherRegion()) {
    // The decoder falls back to its own mode when the broadcast changes;
    // the user's choice is put back.
    if (!vwIsValidAudioMode(Mode))
      return;
    Mode = App.m_nTVAudioMode;
    if (Mode == m_nAppliedAudioMode)
      return;
  }
  m_nAppliedAudioMode = Mode;
  if (App.capgraph().currentComponent())
    Tuner->SetTVAudioMode(vwMapTVAudioMode(Mode));
}

// Stores the choice, sets the tuner, saves, and last arms the timer. With a current component the
// tuner must first report a valid mode; without one the mode is sent straight away.
void CChildView::vwSetAudioMode(DWORD Mode) {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwSetAudioMode(0x%02x)\n", unsigned(Mode));
  if (App.m_nDeck != 0) {
    // The capsule's sound is set when deck B plays; the choice is kept.
    App.m_Settings.CapsuleAudioMode = Mode;
    return;
  }
  App.apTrace("TVの音声\n");
  // The running wait is dropped and a full second starts at the end, so it counts from the latest
  // change.
  killTimer(m_nAudioModeTimer);
  App.m_nTVAudioMode = Mode;
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (!App.capgraph().currentComponent()) {
    m_nAppliedAudioMode = Mode;
    const DWORD Mapped = vwMapTVAudioMode(Mode);
    const HRESULT Result = Tuner ? Tuner->SetTVAudioMode(Mapped) : E_FAIL;
    if (FAILED(Result))
      App.apTrace("音声モードの設定失敗(0x%08x)\n", unsigned(Result));
    // Saved even when the tuner refused the mode or is absent, so the choice is kept.
    vwSaveTVAudioMode(Mapped);
  } else {
    // Hardware serves only as a test. When it fails, m_nAppliedAudioMode keeps its old value, so
    // vwCheckTVAudioMode can still send the choice once the tuner reports a valid mode.
    DWORD Hardware = 0;
    if (Tuner && SUCCEEDED(Tuner->GetTVAudioMode(&Hardware)) && vwIsValidAudioMode(Hardware)) {
      m_nAppliedAudioMode = Mode;
      Tuner->SetTVAudioMode(vwMapTVAudioMode(Mode));
    }
    vwSaveTVAudioMode(App.m_nTVAudioMode);
  }
  armTimer(TimerAudioMode, AudioModeCheckMs, m_nAudioModeTimer);
}

void CChildView::OnAudioCycle() {
  CRerarApp &App = theDeck();
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  if (App.m_nDeck != 0 || !Tuner)
    return;
  // A reference, so the step is stored in the application at once and vwMapTVAudioMode below sees
  // the new mode as the chosen one.
  DWORD &Mode = App.m_nTVAudioMode;
  Mode = nextSoundMode(Mode, !App.apIsOtherRegion());
  if (!App.capgraph().currentComponent()) {
    const DWORD Mapped = vwMapTVAudioMode(Mode);
    Tuner->SetTVAudioMode(Mapped);
    vwSaveTVAudioMode(Mapped);
    vwPutOsd(osd::RequestAudio);
    return;
  }
  DWORD Hardware = 0;
  if (FAILED(Tuner->GetTVAudioMode(&Hardware)))
    return;
  if (vwIsValidAudioMode(Hardware)) {
    killTimer(m_nAudioModeTimer);
    Tuner->SetTVAudioMode(vwMapTVAudioMode(Mode));
    m_nAppliedAudioMode = Mode;
    vwSaveTVAudioMode(Mode);
    armTimer(TimerAudioMode, AudioModeCheckMs, m_nAudioModeTimer);
  }
  vwPutOsd(osd::RequestAudio);
}

void CChildView::vwCreateSoundMenu() {
  CRerarApp &App = theDeck();
  // Emptied before the menu is shaped: when shapeSoundMenu fails, no old caption is left and
  // OnUpdateAudioSlot disables the items.
  AudioSlots = SoundSlots{};
  AudioCaptions = {};
  const bool LanguageOnly = !App.apIsOtherRegion();
  if (!shapeSoundMenu(frameMenu(), LanguageOnly))
    return;
  AudioSlots = soundSlotsOf(LanguageOnly);
  for (size_t Slot = 0; Slot < AudioSlots.Caption.size(); ++Slot)
    if (AudioSlots.Caption[Slot])
      AudioCaptions[Slot] = App.apLoadText(AudioSlots.Caption[Slot]);
}

// Mode 0 marks a slot without a sound mode; its command does nothing.
void CChildView::vwAudioSlot(int Slot) {
  if (AudioSlots.Mode[size_t(Slot)])
    vwSetAudioMode(AudioSlots.Mode[size_t(Slot)]);
}

// The commands stand for positions, not fixed modes: what slot 0 sets depends on what
// vwCreateSoundMenu filled in. OnUpdateAudioSlot must use the same numbers, or the check mark
// would sit on the wrong item.
void CChildView::OnSettingAudioMain() { vwAudioSlot(0); }
void CChildView::OnSettingAudioSub() { vwAudioSlot(1); }
void CChildView::OnSettingAudioMix() { vwAudioSlot(2); }
void CChildView::OnAudioDummy() { vwAudioSlot(3); }

void CChildView::OnUpdateAudioSlot(CCmdUI *pCmdUI) {
  const CRerarApp &App = theDeck();
  int Slot = -1;
  switch (pCmdUI->m_nID) {
  case ID_AUDIO_MAIN: Slot = 0; break;
  case ID_AUDIO_SUB: Slot = 1; break;
  case ID_AUDIO_MIX: Slot = 2; break;
  case ID_AUDIO_DUMMY: Slot = 3; break;
  default: break;
  }
  if (Slot < 0 || !AudioSlots.Mode[size_t(Slot)] || AudioCaptions[size_t(Slot)].empty()) {
    pCmdUI->SetText("UnKnown Audio Mode");
    pCmdUI->SetCheck(0);
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->SetText(AudioCaptions[size_t(Slot)].c_str());
  pCmdUI->Enable(TRUE);
  // vwSetAudioMode keeps one mode for deck 0 and another for the other deck, so the check mark has
  // to follow the deck in use.
  const DWORD Active = App.m_nDeck == 0 ? App.m_nTVAudioMode : App.m_Settings.CapsuleAudioMode;
  pCmdUI->SetCheck(AudioSlots.Mode[size_t(Slot)] == Active ? 1 : 0);
}

void CChildView::vwStepVolume(bool Up, double Rate) {
  CRerarApp &App = theDeck();
  IQvxlMixer *Mixer = App.capgraph().mixer();
  DWORD Volume = 0;
  // Without the present volume there is nothing to step from.
  if (!Mixer || FAILED(Mixer->get_Volume(&Volume, MasterLine, MasterSource)))
    return;
  App.apTrace("dwVolume = %lu, dRate = %f\n", static_cast<unsigned long>(Volume), Rate);
  const DWORD Stepped = stepVolume(Volume, Up, Rate);
  // m_nVolume changes only when the mixer took the value; a failed write leaves it as it was.
  if (SUCCEEDED(Mixer->put_Volume(Stepped, MasterLine, MasterSource)))
    App.m_nVolume = Stepped;
}

// The volume display is requested even when the step did nothing, as with no mixer.
void CChildView::OnVolumeUp() {
  vwStepVolume(true, ViewVolumeRate);
  vwPutOsd(osd::RequestVolume);
}

void CChildView::OnVolDown() {
  theDeck().apTrace("★CChildView::OnVolDown()\n");
  vwStepVolume(false, ViewVolumeRate);
  vwPutOsd(osd::RequestVolume);
}

} // namespace tvdeck
