// The small dialogs of the timer-recording pages: the question before a
// timer recording is deleted (200), the count shown while recordings are
// forwarded (196), and the report of a forward (199).
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace roamview::sheet {

class CReserveDeleteDialog : public CDialog {
public:
  explicit CReserveDeleteDialog(CWnd *Parent = nullptr);
  // A recording of the connected server, on the computer of that name.
  void SetServerReserve(const std::string &Capsule, const std::string &Computer);
  void SetLocalReserve(const std::string &Capsule);
  // The question as the dialog shows it (string 274 or 268 filled in;
  // on a Japanese system 274 names the computer first).
  std::string question() const;

protected:
  BOOL OnInitDialog() override;

private:
  bool Server = false;
  std::string Capsule, Computer;
};

// Driven by its owner: the owner posts itself the steps and ends the count
// with CloseCount or EndDialog. Esc and the close box do nothing.
class CReserveCountDialog : public CDialog {
public:
  explicit CReserveCountDialog(CWnd *Parent = nullptr);
  void SetTotal(int Total);
  void SetCount(int Count);
  int GetCount() const { return Count; }
  void CloseCount() { EndDialog(IDCANCEL); }

protected:
  CReserveCountDialog(UINT Template, CWnd *Parent);
  BOOL OnInitDialog() override;
  void OnCancel() override {}

private:
  void showCount();
  int Count = 0, Total = 0;
  bool Counted = false; // until the first SetCount the resource's text stays
};

// The same count while server timer recordings are deleted (dialog 197).
class CReserveDeleteCountDialog : public CReserveCountDialog {
public:
  explicit CReserveDeleteCountDialog(CWnd *Parent = nullptr);
};

class CReserveReportDialog : public CDialog {
public:
  explicit CReserveReportDialog(std::string Report, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;

private:
  std::string Report;
};

} // namespace roamview::sheet
