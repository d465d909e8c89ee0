// The panels that fill the frame (the full one with every setting, the
// compact one with only the drag-and-drop hint), the output settings dialog
// of one kind of request, and the start-up notice.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace mpegdown {

class CConverterWnd;

// The profile values of one kind of request.
struct OutputKeys {
  const char *Output; // "DDOutput" or "AutoOutput"
  const char *Folder; // "DDFolder" or "AutoFolder"
};
constexpr OutputKeys kManualOutput{"DDOutput", "DDFolder"};
constexpr OutputKeys kAutomaticOutput{"AutoOutput", "AutoFolder"};

class CConverterPanel : public CDialog {
public:
  explicit CConverterPanel(CConverterWnd &Main);
  BOOL CreateIn(CWnd *Parent);
  void Refresh();

protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG *Msg) override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM W, LPARAM L) override;

private:
  void applyEnabling();
  void chooseOutput(const OutputKeys &Keys, int TextId, int ButtonId);

  CConverterWnd &Main;
  HACCEL Accelerators = nullptr;
};

class CConverterMiniPanel : public CDialog {
public:
  explicit CConverterMiniPanel(CConverterWnd &Main);
  BOOL CreateIn(CWnd *Parent);

protected:
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM W, LPARAM L) override;

private:
  CConverterWnd &Main;
};

class COutputSettingsDlg : public CDialog {
public:
  COutputSettingsDlg(CWnd *Parent, int Output, const std::string &Folder);
  int Output;
  std::string Folder;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM W, LPARAM L) override;

private:
  void applyEnabling();
  void browse();
};

class CBootMessageDlg : public CDialog {
public:
  BOOL CreateFor(CWnd *Owner);
  void Finish();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override { Finish(); }
  void OnCancel() override { Finish(); }
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  bool Finished = false;
};

// The folder a chosen path stands for: a shortcut to a folder gives its
// target, anything else stays as it is.
std::string ResolveFolderShortcut(const std::string &Path);

} // namespace mpegdown
