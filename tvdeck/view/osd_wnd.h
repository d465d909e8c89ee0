// COsdWnd: the small child window that writes short notices over the
// picture (the volume row with the mute mark, the deck, the audio mode, the
// caption or the channel being typed, fixed messages). It paints its whole
// surface in the colour key except the text and the marks, which are pure
// green, so that over an overlay only the notice shows. A notice shown with
// a time-out goes after 3 s (the typed channel after the model's
// three-digit time). The view keeps one for the windowed picture and the
// full-screen window another; they differ in placement, font and the tag of
// their trace lines. User-interface thread only.
#pragma once

#include "tvdeck/view/osd_layout.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <functional>
#include <string>

struct IQvxlMixer;
class CFont;

namespace tvdeck {

// What the display reads of the application; the owner keeps it current.
struct OsdFacts {
  bool PlaybackDeck = false;
  bool FullScreen = false;
  bool SmallLayout = false;
  bool CanPreviewWhenRecording = false;
  bool OtherRegion = false; // the audio modes of regions other than 81 and 1
  int TVAudioMode = 0, CapsuleAudioMode = 0;
  int Volume = 0; // 0 to 32767, as MixerVolRead last read it
  std::array<int, 3> Digits{};
  int DigitCount = 0;
  std::string Caption;
  int ThreeDigitMs = 3000;
  int VolumeRaise = 0; // how far the view's lower panel lifts the volume row
  COLORREF Key = 0x100010;
};

class COsdWnd : public CWnd {
public:
  static constexpr UINT_PTR NoticeTimer = 9876;
  using TextOf = std::function<std::string(unsigned Id)>;

  // Max: the full-screen window's display (which alone shows captions).
  COsdWnd(OsdFacts &Facts, TextOf Texts, bool Max);
  ~COsdWnd() override;

  // Hidden, 1 x 1, a child of Owner; the notice is centred in Owner and
  // placed by Reference's client area.
  BOOL CreateOsd(CWnd *Owner, CWnd *Reference);
  void setFont(CFont *Font) { Font_ = Font; }
  void setMixer(IQvxlMixer *Mixer) { Mixer_ = Mixer; }

  void PutOsd(int Kind);
  void PutOsdNoTimer(int Kind);
  void DeleteOSD();

  bool IsMute();
  void Mute();
  int MixerVolRead();

  int shown() const { return Shown; }
  bool corner() const { return Corner; }
  const std::string &line1() const { return Line1; }
  const std::string &line2() const { return Line2; }

protected:
  afx_msg int OnCreate(LPCREATESTRUCT Create) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  afx_msg void OnTimer(UINT_PTR Id) override;
  DECLARE_MESSAGE_MAP()

private:
  // Fills the lines and what is shown for a request kind; false when the
  // kind shows nothing.
  bool fill(int Kind);
  void ShowRequest(bool Show);
  void clearDisp(CDC &Dc);
  void textDisp(CDC &Dc);
  // The mixer's calls live apart from the drawing (osd_mixer.cpp): the
  // component's header brings bitmap types of its own.
  void volDisp(CDC &Dc);
  osd::Extent clientOf(CWnd *Window) const;
  bool placeAndClear(CDC &Dc, const osd::Box &At);
  const char *tag() const { return Max ? "MAX" : "VIEW"; }

  OsdFacts &Facts;
  TextOf Texts;
  bool Max;
  CWnd *Owner = nullptr;
  CWnd *Reference = nullptr;
  CFont *Font_ = nullptr;
  IQvxlMixer *Mixer_ = nullptr;
  int Shown = osd::ShowsNothing;
  bool Corner = true;
  std::string Line1, Line2;
};

} // namespace tvdeck
