// The explorer's two progress dialogs of long operations. Each is modeless
// but behaves as modal towards the program: its owner is disabled while it
// is shown and the busy flag is set while it exists. The operation's loop
// owns the thread, so each call on a dialog first dispatches the waiting
// messages itself (repaint, the Cancel button). Cancel only sets a flag; the
// owner deletes the dialog when its loop has ended.
//
// CItemProgressDlg: a transfer of several capsules (a count bar, a per-mille
// bar of the current capsule, its name), fed by the transfer worker's
// message 0x8096, which it answers 1 to go on and 0 once cancelled.
// CPercentProgressDlg: one import, export, copy or conversion (a bar, its
// percentage and the remaining time); with hold enabled its pump waits while
// a timer recording starts.
#pragma once

#include "shelfview/lib/worker_progress.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <memory>
#include <string>

namespace shelfview {

class CProgressDlgBase : public CDialog {
public:
  ~CProgressDlgBase() override;

  // Shows the dialog, owned by Parent's top-level window (the main window
  // when none); false when it could not be made, the owner left as it was.
  bool CreateFor(CWnd *Parent);
  BOOL DestroyWindow() override;
  bool IsCancelled();

protected:
  CProgressDlgBase(UINT Template, UINT Title);
  void OnOK() override {}
  void OnCancel() override { m_bCancelled = true; }
  void SetTitleText();
  // Dispatches every waiting message, the dialog's own keys through it.
  void DispatchWaiting();
  virtual void Pump() { DispatchWaiting(); }

  UINT m_nTemplate;
  UINT m_nTitle;
  bool m_bCancelled = false;

private:
  HWND m_hOwner = nullptr;
  bool m_bOwnerDisabled = false;
};

class CItemProgressDlg : public CProgressDlgBase {
public:
  // Title 0 takes the transfer's own title.
  explicit CItemProgressDlg(UINT Title = 0);

  void SetRange(int Low, int High);
  void SetRangeHigh(int High);
  void ExtendRange(int Count);
  void SetPos(int Position);
  void SetItemPos(int PerMille);
  void NextItem();
  void ResetItem();
  void SetItemText(const std::string &Text);
  void UseSecondTitle();

protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnTransferProgress(WPARAM Record, LPARAM PerMille);
  DECLARE_MESSAGE_MAP()

private:
  int m_nLow = 0, m_nHigh = 1, m_nStep = 1;
};

class CPercentProgressDlg : public CProgressDlgBase {
public:
  explicit CPercentProgressDlg(UINT Title);

  void SetPos(int Position);
  void SetRemaining(int64_t Seconds);
  void EnableHold() { m_bHold = true; }

  // The percentage shown for a position in a range.
  static std::string PercentText(int Position, int Low, int High);

protected:
  BOOL OnInitDialog() override;
  void Pump() override;

private:
  int m_nLow = 0, m_nHigh = 100, m_nStep = 1;
  bool m_bHold = false;
  int64_t m_nShownSeconds = 0;
};

// The progress the copy and export workers report to: a percent dialog with
// the worker's caption, owned by the main window.
ProgressFactory percentDialogProgress();

} // namespace shelfview
