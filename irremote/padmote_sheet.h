// The remote-mouse settings sheet: one video page per analog input the
// computer has (rear: video input 1, front: video input 2), each with its
// on/off switch, recorder category and service caption, and the notice
// line that shows which recorder's power key just arrived.
#pragma once

#include "irremote/irremote_log.h"
#include "irremote/padmote_pages.h"
#include "platform/mfc/mfc.h"

#include <memory>
#include <string>

namespace irremote {

class CPadmotePropertySheet;

class CPadmotePropertyPageVideo1 : public CPropertyPage {
public:
  CPadmotePropertyPageVideo1(int PageIndex, UINT CaptionId);

  int pageIndex() const { return PageIndex; }
  const PadmotePageValues &values() const { return Values; }
  // The text of the notice line, shown for three seconds.
  void showNotice(const std::string &Text);
  // A power key of a recorder category while the page exists.
  void powerKeyNotice(int Key, int Category);

  BOOL OnInitDialog() override;
  BOOL OnApply() override;

protected:
  void OnEnableClicked();
  void OnCategoryChanged();
  void OnCaptionSelected();
  void OnCaptionEdited();
  void OnTimer(UINT_PTR Id);
  DECLARE_MESSAGE_MAP()

private:
  friend class CPadmotePropertySheet;
  CPadmotePropertySheet *padmoteSheet() const;
  void enableControls(bool On);
  void storeCurrentCategory();

  int PageIndex;
  PadmotePageValues Values;
  bool NoticeTimer = false;
  CPadmotePropertySheet *Sheet = nullptr;
};

// The driver's latest log lines, oldest first, the last one selected; lines
// written while the page exists are added at the end.
class CPadmotePropertyPageLog : public CPropertyPage {
public:
  explicit CPadmotePropertyPageLog(const IrremoteLog &Log);

  BOOL OnInitDialog() override;
  void append(const std::string &Line);

private:
  const IrremoteLog &Log;
};

class CPadmotePropertySheet : public CPropertySheet {
public:
  // The pages of the inputs the computer has, and a log page when Log is
  // given.
  CPadmotePropertySheet(CWnd *Owner, bool HasRear, bool HasFront, const IrremoteLog *Log = nullptr);

  // The categories of both inputs as the pages edit them (0 when disabled).
  int CurrentCategories[2] = {0, 0};
  CPadmotePropertyPageVideo1 *videoPage(int PageIndex) const;
  CPadmotePropertyPageLog *logPage() const { return LogPage.get(); }

private:
  std::unique_ptr<CPadmotePropertyPageVideo1> Rear, Front;
  std::unique_ptr<CPadmotePropertyPageLog> LogPage;
};

} // namespace irremote
