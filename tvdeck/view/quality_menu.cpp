// The recording quality the viewer asks for: the quality submenu the model's
// qualities fill (up to three slots), its commands and the quality key.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>

namespace tvdeck {

namespace {
// The quality when neither the database nor the model names one.
constexpr int OlderComponentQuality = 22, OtherRegionQuality = 24, LanguageRegionQuality = 17;
} // namespace

// Empties the slots first, then settles the current quality from the database, the model's default
// or a fixed value, in that order. The early returns come before the menu is reshaped and before
// the quality is read, so they leave both as they were.
void CChildView::vwCreateQUALTABMenu() {
  CRerarApp &App = theDeck();
  QualitySlots = {};
  const int Available = QualtabGetAvailableTapeQualityNum();
  if (Available < 0)
    return;
  const HMENU Bar = frameMenu();
  const HMENU Settings = settingsMenuOf(Bar);
  if (!Settings || !GetSubMenu(Settings, QualitySubmenuPos))
    return;
  const int Count = std::min(Available, int(QualitySlots.size()));
  // A failed lookup ends the loop instead of passing over one quality, so the filled slots run
  // without a gap from index 0 and the rest stay as the reset left them.
  for (int Index = 0; Index < Count; ++Index) {
    const int Quality = QualtabGetAvailableTapeQuality(Index);
    if (Quality < 0 || QualtabGetModelQuality(Quality) < 0)
      break;
    char Caption[256] = "";
    if (QualtabGetCaptionFromTQ(Caption, Quality) < 0)
      break;
    QualitySlots[size_t(Index)] = {Quality, Caption};
    App.apTrace("Quality slot %d: %d %s\n", Index + 1, Quality, Caption);
  }
  shapeQualityMenu(Bar, Count, QualitySlots);
  ::DrawMenuBar(::GetParent(GetSafeHwnd()));

  DWORD Quality = 0;
  // Zero means the database answered; Quality is used only then.
  if (KavoGetTapeStandardInfo(::GetParent(GetSafeHwnd()), &Quality) == 0)
    App.m_nRecQuality = int(Quality);
  else if (const int ModelDefault = QualtabGetDefaultTapeQuality(); ModelDefault >= 0)
    App.m_nRecQuality = ModelDefault;
  else if (!App.capgraph().currentComponent())
    App.m_nRecQuality = OlderComponentQuality;
  else
    App.m_nRecQuality = App.apIsOtherRegion() ? OtherRegionQuality : LanguageRegionQuality;
  App.apTrace("Recording quality %d\n", App.m_nRecQuality);
  Invalidate();
}

// The menu command and OnQualityCycle both end here. nID indexes the slots directly, so it must
// lie within the QualitySlots.size() identifiers that start at ID_FIRST_QUALITY.
void CChildView::OnQualitySlot(UINT nID) {
  CRerarApp &App = theDeck();
  const QualitySlot &Slot = QualitySlots[nID - ID_FIRST_QUALITY];
  if (Slot.Quality == NoQuality) {
    vwShowRefusal();
    return;
  }
  // The database tells every client, the view included, of the new default.
  const DWORD Result = KavoSetTapeStandardInfo(::GetParent(GetSafeHwnd()), DWORD(Slot.Quality));
  App.apTrace("%u = KavoSetTapeStandardInfo(%d)\n", unsigned(Result), Slot.Quality);
  App.m_nRecQuality = Slot.Quality;
  Invalidate();
}

void CChildView::OnUpdateQualitySlot(CCmdUI *pCmdUI) {
  CRerarApp &App = theDeck();
  const QualitySlot &Slot = QualitySlots[pCmdUI->m_nID - ID_FIRST_QUALITY];
  pCmdUI->Enable(vwIsTVOperable());
  // Compares qualities, not slot positions, so the mark follows m_nRecQuality whichever path set
  // it. When it matches no slot, no filled slot is marked.
  pCmdUI->SetCheck(Slot.Quality == App.m_nRecQuality ? 1 : 0);
  const UINT Grade = qualityGradeText(Slot.Quality);
  pCmdUI->SetText((Slot.Caption + (Grade ? App.apLoadText(Grade) : std::string())).c_str());
}

void CChildView::OnQualityCycle() {
  CRerarApp &App = theDeck();
  if (App.m_bRecording || App.m_nDeck != 0) {
    vwShowRefusal();
    return;
  }
  const int Count = int(QualitySlots.size());
  // Stays -1 when the current quality is in no slot; the search then starts at slot 0.
  int Current = -1;
  for (int Index = 0; Index < Count; ++Index)
    if (QualitySlots[size_t(Index)].Quality == App.m_nRecQuality)
      Current = Index;
  // Goes once round the slots and takes the first filled one after the current. With three slots
  // and Current 1 it tries 2, 0 and then 1, so a lone filled slot is chosen again, and with none
  // filled the key changes nothing.
  for (int Step = 1; Step <= Count; ++Step) {
    const int Next = (Current + Step + Count) % Count;
    if (!QualitySlots[size_t(Next)].empty()) {
      OnQualitySlot(ID_FIRST_QUALITY + UINT(Next));
      return;
    }
  }
}

} // namespace tvdeck
