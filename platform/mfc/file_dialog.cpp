/*
 * Fills an OPENFILENAME in the constructor, runs the platform's open or save dialog on it, and
 * cuts the path that comes back into its parts. The structure points into buffers the object owns,
 * so they must keep their place and size until the path has been read. The getters work from
 * m_ofn.lpstrFile, so a buffer the caller puts there is read as well.
 */
#include "platform/mfc/file_dialog.h"

#include "platform/mfc/win_app.h"

#include <algorithm>
#include <cstring>

// Room for a path, as the platform's own file dialogs give.
static constexpr size_t PathRoom = 4096;

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd *pParentWnd, DWORD, BOOL)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_bOpenFileDialog(bOpenFileDialog),
      File(PathRoom, '\0'), Title(PathRoom, '\0') {
  if (lpszDefExt)
    DefaultExtension = lpszDefExt;
  // The buffer starts zeroed and the copy stops one short of its end, so an overlong name is cut
  // but still terminated.
  if (lpszFileName)
    std::strncpy(File.data(), lpszFileName, File.size() - 1);
  if (lpszFilter) {
    // "|" ends each description and pattern; a trailing "||" ends the list.
    Filter = lpszFilter;
    std::replace(Filter.begin(), Filter.end(), '|', '\0');
    // With the terminator of c_str() this makes the closing double NUL even when the filter has no
    // trailing bars.
    Filter.push_back('\0');
  }
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
  m_ofn.lpstrFilter = lpszFilter ? Filter.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = File.data();
  m_ofn.nMaxFile = static_cast<DWORD>(File.size());
  m_ofn.lpstrFileTitle = Title.data();
  m_ofn.nMaxFileTitle = static_cast<DWORD>(Title.size());
  m_ofn.lpstrDefExt = lpszDefExt ? DefaultExtension.c_str() : nullptr;
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal() {
  // Looked up this late because the main window may not exist yet when the object is constructed.
  if (!m_ofn.hwndOwner) {
    CWnd *Owner = AfxGetMainWnd();
    m_ofn.hwndOwner = Owner ? Owner->GetSafeHwnd() : nullptr;
  }
  const BOOL Chosen = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
  return Chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile ? m_ofn.lpstrFile : ""); }

CString CFileDialog::GetFileName() const {
  const std::string Path = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
  const size_t Slash = Path.find_last_of("\\/");
  return CString(Slash == std::string::npos ? Path.c_str() : Path.c_str() + Slash + 1);
}

CString CFileDialog::GetFileExt() const {
  // Starting from the name keeps a dot in a folder, as in "a.b\song", from passing as an
  // extension.
  const std::string Name = static_cast<LPCSTR>(GetFileName());
  const size_t Dot = Name.rfind('.');
  return CString(Dot == std::string::npos ? "" : Name.c_str() + Dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  const std::string Name = static_cast<LPCSTR>(GetFileName());
  // Cuts at the last dot, so "a.tar.gz" gives "a.tar"; without a dot, npos keeps the whole name.
  return CString(Name.substr(0, Name.rfind('.')).c_str());
}

CString CFileDialog::GetFolderPath() const {
  const std::string Path = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
  const size_t Slash = Path.find_last_of("\\/");
  return CString(Slash == std::string::npos ? "" : Path.substr(0, Slash).c_str());
}
