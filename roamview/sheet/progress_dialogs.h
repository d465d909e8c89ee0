// Small windows of longer operations and their outcome: the modeless
// progress of a copy or a download (dialog 102: a bar, the percentage,
// Cancel; the window it belongs to is disabled meanwhile), the caution
// notice (226) and where a copied capsule was put (198).
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace roamview::sheet {

class CProgressDialog : public CDialog {
public:
  // Caption 0 takes the default, text 105.
  explicit CProgressDialog(UINT Caption = 0);
  ~CProgressDialog() override;

  void SetCaption(UINT Caption) { CaptionId = Caption ? Caption : DefaultCaption; }
  // Disables the top-level window Parent belongs to (when it was enabled)
  // and shows the dialog; false when it could not be made.
  bool CreateProgress(CWnd *Parent);
  // Runs the waiting messages, then moves the bar; the previous position.
  int SetProgress(int Position);
  // Runs the waiting messages; whether Cancel was pressed since the last
  // call (the flag is cleared).
  bool CheckCancelled();
  // " 0 %" to "100%": the percentage text of a position.
  static std::string percentText(int Position, int Lower, int Upper);

protected:
  BOOL OnInitDialog() override;
  void OnCancel() override { Cancelled = true; }

private:
  static constexpr UINT DefaultCaption = 105;
  void pump();

  UINT CaptionId;
  int Lower = 0, Upper = 100, Step = 10, Position = 0;
  bool Cancelled = false;
  HWND DisabledOwner = nullptr;
};

// A notice that stays open until it is answered; with an owner, "OK" tells
// the owner (registered message "Caution Dialog"), which then closes it.
class CCautionDialog : public CDialog {
public:
  explicit CCautionDialog(CWnd *Owner = nullptr);
  bool ShowCaution(const std::string &Text);
  void SetCautionText(const std::string &Text);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { OnOK(); }

private:
  CWnd *Owner;
  std::string Text;
};

class CForwardLocationDialog : public CDialog {
public:
  explicit CForwardLocationDialog(CWnd *Parent = nullptr);
  void SetServerLocation(const std::string &Computer, const std::string &Cabinet, const std::string &Capsule);
  void SetLocalLocation(const std::string &Path);
  const std::string &text() const { return Shown; }

protected:
  BOOL OnInitDialog() override;

private:
  std::string Shown;
  bool Local = false;
  std::string First, Second, Third;
};

} // namespace roamview::sheet
