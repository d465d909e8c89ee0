// CFileDialog: the file open and save dialogs of the shell family, with the
// class library's '|'-separated filter ("Tapes (*.tape)|*.tape|All|*.*||").
// m_ofn may be changed before DoModal; afterwards the Get* calls read the
// chosen path.
#pragma once

#include "platform/mfc/dialog.h"
#include "platform/shell/file_dialog.h"

#include <string>
#include <vector>

class TAVISK_PLATFORM_API CFileDialog : public CDialog {
public:
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                       CWnd *pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);

  // IDOK with a chosen path, IDCANCEL when cancelled or when the dialog
  // failed (CommDlgExtendedError says which).
  INT_PTR DoModal() override;

  CString GetPathName() const;
  // The name without its folder, the extension without its dot, the name
  // without its extension.
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  OPENFILENAME m_ofn{};

protected:
  BOOL m_bOpenFileDialog;

private:
  std::string DefaultExtension;
  std::string Filter; // NUL-separated, double-NUL-ended
  std::vector<char> File;
  std::vector<char> Title;
};
