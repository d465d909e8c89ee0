// The view's on-screen display: made with the view over the video window,
// told what the application shows before each notice, and asked for the
// marks the view's commands show (volume, sound mode, refusal, channel,
// the typed channel, the recording request and stop).
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/max_screen_dlg.h"
#include "tvdeck/view/osd_wnd.h"

namespace tvdeck {

BOOL CChildView::vwCreateOsd() {
  Osd = std::make_unique<COsdWnd>(
      OsdState, [](unsigned Id) { return theDeck().apLoadText(Id); }, false);
  if (!Osd->CreateOsd(this, &Video))
    return FALSE;
  OsdFont = makeOsdFont(false);
  Osd->setFont(OsdFont.get());
  Osd->setMixer(theDeck().capgraph().mixer());
  return TRUE;
}

void CChildView::vwRefreshOsdFacts() {
  CRerarApp &App = theDeck();
  OsdState.PlaybackDeck = App.m_nDeck == 1;
  OsdState.FullScreen = App.m_bFullScreen;
  OsdState.SmallLayout = App.m_bCompact;
  OsdState.CanPreviewWhenRecording = App.m_bCanPreviewWhenRecording;
  OsdState.OtherRegion = App.apIsOtherRegion();
  OsdState.TVAudioMode = int(App.m_nTVAudioMode);
  OsdState.Digits = {Digits.digit(0), Digits.digit(1), Digits.digit(2)};
  OsdState.DigitCount = Digits.count();
  OsdState.Caption = ChannelCaption;
  OsdState.ThreeDigitMs = App.m_n3DigitTimer > 0 ? App.m_n3DigitTimer : 3000;
  OsdState.Key = App.GetKeyColor();
}

// In full screen the notice goes to the full-screen window's display.
void CChildView::vwPutOsd(int Kind) {
  vwRefreshOsdFacts();
  if (MaxScreen) {
    MaxOsdState = OsdState;
    MaxOsdState.FullScreen = true;
    MaxScreen->ShowOsd(Kind);
    return;
  }
  if (Osd && Osd->GetSafeHwnd())
    Osd->PutOsd(Kind);
}

void CChildView::vwDeleteOsd() {
  if (Osd && Osd->GetSafeHwnd())
    Osd->DeleteOSD();
}

} // namespace tvdeck
