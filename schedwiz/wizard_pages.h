// The wizard's pages. The mode page chooses what the wizard does and builds
// the rest of the sheet for it; the other pages are the places the second
// part of the wizard fills in (selection, start, end, repeat, confirmation,
// end, move and extension pages).
#pragma once

#include "schedwiz/wiz_time.h"
#include "schedwiz/wizard_state.h"

#include "platform/mfc/mfc.h"

namespace schedwiz {

class CRwSheet;

// The number an edit holds: its leading digits after an optional sign
// (0 when there are none), held within plus or minus EditNumberLimit, so
// that a value typed far past an edit's range reads as past that range
// (not as whatever it wrapped to) and hour and minute sums cannot overflow.
inline constexpr int EditNumberLimit = 1000000;
int EditNumber(HWND Page, int Id);

// A page of the wizard: its sheet, and a title given by the mode.
class CWizPage : public CPropertyPage {
public:
  CWizPage(CRwSheet &Sheet, UINT Template);
  // Shows the string TitleId in place of the dialog caption (0: the caption).
  void UseTitle(UINT TitleId);
  UINT templateId() const { return Template; }

protected:
  BOOL OnInitDialog() override;
  // Back and Next, and the extra button as the sheet left it.
  BOOL OnSetActive() override;
  CRwSheet &Sheet;

private:
  UINT Template;
  CString Title;
};

class CModeSelect : public CWizPage {
public:
  explicit CModeSelect(CRwSheet &Sheet);
  uint32_t chosenMode() const { return Chosen; }

protected:
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  uint32_t Chosen = 0;
};

// The list of stored reservations, one row each; Next loads the chosen one
// into the state for the pages after it.
class CReserveSelect : public CWizPage {
public:
  explicit CReserveSelect(CRwSheet &Sheet);
  bool chosen() const { return Chosen; }
  int chosenRow() const { return ChosenRow; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  afx_msg LRESULT OnNothingToChoose(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void setButtons(bool RowHit);
  void fillList();
  HWND list() const;

  bool Chosen = false;
  int ChosenRow = -1;
  bool EmptyNoticePending = false;
};

// The pages the second part fills; here they keep their templates only.
// When the programme starts and where it comes from: date, hour and minute
// (a 12-hour clock in region 1, late-night hours to 29 in Japan), the
// channel, and a start margin.
class CNewReserve1 : public CWizPage {
public:
  explicit CNewReserve1(CRwSheet &Sheet);
  // The start the controls give (12-hour values turned to 24), seconds 0.
  WizTime shownStart() const;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  afx_msg LRESULT OnSpinScroll(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void enableMarginGroup(bool Enable);
  void chooseChannel();
  void showStart();
  void showMargin();
  void updateRecordingStart();
  void showClockNote();
  void hourLeft();
  void minuteLeft();
  void hourScrolled();
  int hourMaximum() const;

  uint16_t ShownHour = 0;
  bool Am = true;
  bool Margin = false;
};
// When the programme ends, an end margin, the quality and the cabinet; the
// length, the room it needs and every cabinet's free room.
class CNewReserve2 : public CWizPage {
public:
  explicit CNewReserve2(CRwSheet &Sheet);
  float roomNeeded() const { return Needed; }
  float roomFree() const { return Free; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnSpinScroll(WPARAM, LPARAM);
  afx_msg LRESULT OnRecompute(WPARAM, LPARAM);
  afx_msg LRESULT OnExtraButton(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  WizTime editedEnd() const;
  void showEnd();
  void adjustEnd(int PreviousHour);
  void recompute();
  void fillCabinets(bool Initial);
  void showEndMargin();
  void updateRecordingEnd();
  void enableMarginGroup(bool Enable);
  void editChanged(int PreviousHour);
  // Next's steps after the room check; false: stay.
  bool takeEnd();

  uint32_t Quality = 0;
  uint16_t ShownHour = 0;
  bool Am = true;
  bool Margin = false;
  float Needed = 0, Free = 0;
};
// Once, every day or on chosen weekdays (Monday in bit 0 of the mask), the
// title, the keep period and the memo.
class CNewReserve3 : public CWizPage {
public:
  explicit CNewReserve3(CRwSheet &Sheet);
  uint32_t shownRepeat() const { return Repeat; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnExtraButton(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void showRepeat(uint32_t Type);
  // One of the three radio buttons, whoever checked the others.
  void checkRadio(uint32_t Type);
  void enableDays(bool Enable);
  void markStartDay();
  void updateButtons();
  void showDefaultTitle();

  uint32_t Repeat = RepeatOnce;
  bool HadTitle = false;
};
// The reservation as it will be stored; Next does what the mode asks.
class CConfirmReserve : public CWizPage {
public:
  explicit CConfirmReserve(CRwSheet &Sheet);

protected:
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  afx_msg LRESULT OnExtraButton(WPARAM, LPARAM);
  afx_msg LRESULT OnCheckSchedulers(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void showReservation();
  // The refused Next: the programme times back as the pages edit them.
  void restoreTimes(const WizTime &Start, const WizTime &End, int32_t Length);
  DWORD act();
};
// What was done, and (when the mode page came first) another pass.
class CEndReserveWiz : public CWizPage {
public:
  explicit CEndReserveWiz(CRwSheet &Sheet);

protected:
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void anotherReservation();
};
// Moves the chosen reservation up to two hours either way, its length kept.
class CMoveReserve : public CWizPage {
public:
  explicit CMoveReserve(CRwSheet &Sheet);
  bool valid() const { return Valid; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnSlider(WPARAM, LPARAM);
  afx_msg LRESULT OnSpinScroll(WPARAM, LPARAM);
  afx_msg LRESULT OnExtraButton(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void show();
  void readEdits();
  bool check();

  WizTime Base;
  bool Valid = true;
  uint16_t ShownHour = 0;
  bool Am = true;
};
// Lets the chosen reservation's recording end up to two hours later.
class CExtensionReserve : public CWizPage {
public:
  explicit CExtensionReserve(CRwSheet &Sheet);
  bool valid() const { return Valid; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnSlider(WPARAM, LPARAM);
  afx_msg LRESULT OnSpinScroll(WPARAM, LPARAM);
  afx_msg LRESULT OnExtraButton(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void show();
  void readEdits();
  bool check();

  WizTime Base;
  bool Valid = true;
  uint16_t ShownHour = 0;
  bool Am = true;
};

} // namespace schedwiz
