// The small windows of a conversion: the progress window (its cancel flag
// and the message pump the engine runs on), the message window that shows
// refusals and failures five seconds each, the conversion log and About.
#pragma once

#include "platform/mfc/mfc.h"

#include <deque>
#include <string>
#include <vector>

namespace mpegdown {

class CConvertProgressDlg : public CDialog {
public:
  // Owner: the main window, disabled while this window exists.
  BOOL Create(CWnd *Owner, UINT CaptionId = 129);
  void Destroy();

  // Dispatches what waits in the thread's queue, then the cancel flag.
  bool IsCancelled();
  void SetPos(int Position);
  void SetMarqueeMode();
  // Dispatches messages, waiting at most WaitMs for one.
  void Pump(unsigned WaitMs);

  // The percentage text of a position (pct 100 stays 100, others modulo 100).
  static std::string PercentText(int Position, int Lower = 0, int Upper = 100);

protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  afx_msg void OnTimer(UINT_PTR Id);
  DECLARE_MESSAGE_MAP()

private:
  void step();
  void showPercent(int Position);
  void dispatchWaiting();

  UINT Caption = 129;
  bool Cancelled = false;
  bool Marquee = false;
  bool TimerRunning = false;
  CWnd *Owner = nullptr;
  bool DisabledOwner = false;
  int Pos = 0;
};

class CConvertMessageDlg : public CDialog {
public:
  BOOL Create(CWnd *Parent);
  void ShowMessage(const std::string &Text);
  const std::deque<std::string> &waiting() const { return Queue; }

protected:
  void OnCancel() override;
  void OnOK() override {}
  afx_msg void OnTimer(UINT_PTR Id);
  DECLARE_MESSAGE_MAP()

private:
  std::deque<std::string> Queue;
};

class CConvertLogDlg : public CDialog {
public:
  CConvertLogDlg(const std::vector<std::string> &Lines, CWnd *Parent);

protected:
  BOOL OnInitDialog() override;

private:
  std::vector<std::string> Lines;
};

class CAboutDlg : public CDialog {
public:
  explicit CAboutDlg(CWnd *Parent);
};

} // namespace mpegdown
