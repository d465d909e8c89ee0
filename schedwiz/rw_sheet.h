// CRwSheet: the reservation wizard's property sheet. It owns the nine
// pages, the WizardState being edited, the reservation book and the channel
// list. Prepared before it is shown (qualities, remembered defaults,
// channels); when its window comes it registers with the database, lists
// the cabinets and applies the call's argument (a reservation ID, or a
// programme information file); then it chooses the first page and adds its
// extra button; when its window goes it ends the registration.
#pragma once

#include "schedwiz/channel_list.h"
#include "schedwiz/reservation_book.h"
#include "schedwiz/wizard_pages.h"
#include "schedwiz/wizard_state.h"

#include "common/registry_key.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"

#include <memory>
#include <string>

namespace schedwiz {

// What one call of the entry points gives: the mode text and the
// argument, both the caller's and both possibly null.
struct WizardCall {
  const char *ModeText = nullptr;
  const char *Argument = nullptr;
};

// The mode code of a mode text: its letter alone (case ignored), else 6.
uint32_t ParseModeLetter(const char *ModeText);

class CRwSheet : public CPropertySheet {
public:
  CRwSheet(UINT CaptionId, HWND Parent, const WizardCall &Call);
  ~CRwSheet() override;

  bool Prepare();
  // Adds the pages of a mode after the mode page (which stays first) with
  // their titles and sets the state's mode.
  void UsePagesOf(uint32_t Mode);
  // The mode page, always the sheet's first.
  void AddModePage();

  int ShowMessage(UINT StringId, UINT Flags = MB_ICONWARNING);
  int ShowText(const std::string &Text, UINT Flags = MB_ICONWARNING);
  void SetExtraButtonText(const char *Text);
  void EnableExtraButton(bool Enable);
  void ApplyDialogFont(HWND Window);
  HFONT dialogFont() const { return Font; }
  std::string CabinetName(uint32_t Cabinet);
  void SetSpaceCabinet(uint32_t Cabinet);
  void ShiftDayMask();
  bool LoadReservationById();

  // The mode the call's letter named (6 when the mode page chooses it).
  uint32_t calledMode() const { return ParseModeLetter(Call.ModeText); }
  // Another pass in the same sheet behaves as a wizard opened bare.
  void ForgetCall() {
    Call = WizardCall{};
    State.directStart = State.argumentApplied = false;
  }
  WizardState &state() { return State; }
  ReservationBook &book() { return *Book; }
  CChannelList &channels() { return Channels; }
  HWND extraButton() const { return Extra; }
  // The page the sheet chose to show first (after its window came).
  int firstPage() const { return FirstPage; }

protected:
  void PreSubclassWindow() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnInitialised(WPARAM, LPARAM);
  void OnDestroy() override;
  DECLARE_MESSAGE_MAP()

private:
  // The steps of the window's creation; false refuses the window.
  bool registerWindow();
  void listCabinets();
  void createExtraButton();
  // Shows the reservation a programme file gave and does what the user
  // chose; false refuses the window (stored, given up, or a failed store).
  bool offerToStoreAtOnce();

  WizardCall Call;
  WizardState State;
  HFONT Font = nullptr;
  HICON Icon = nullptr;
  HWND Extra = nullptr;
  CChannelList Channels;
  std::unique_ptr<ReservationBook> Book;
  CRegistryKey Key;
  int FirstPage = -1;
  bool Refused = false;

  CExtensionReserve ExtensionPage;
  CEndReserveWiz EndPage;
  CConfirmReserve ConfirmPage;
  CReserveSelect SelectPage;
  CNewReserve3 RepeatPage;
  CNewReserve2 EndTimePage;
  CNewReserve1 StartPage;
  CMoveReserve MovePage;
  CModeSelect ModePage;
};

} // namespace schedwiz
