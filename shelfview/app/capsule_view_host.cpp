/*
 * Answers the views' requests from the MFC application object and the registry, falling back to a
 * default, an empty result or no action when there is no application object. Integers go through
 * the profile calls, while binary values are read and written on a section key held open for one
 * call. The dialogs this class does not supply answer false, as if cancelled, and a derived host
 * can override them.
 */
#include "shelfview/app/capsule_view_host.h"

#include "shelfview/app/explorer_app.h"
#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/notice_dialog.h"

namespace shelfview {

namespace {

constexpr const char *Section = "Settings";

// The application's key for the section, closed on every path out.
class SectionKey {
public:
  SectionKey() {
    if (CWinApp *App = AfxGetApp())
      Key = App->GetSectionKey(Section);
  }
  ~SectionKey() {
    if (Key)
      RegCloseKey(Key);
  }
  // A copy would close the same key twice.
  SectionKey(const SectionKey &) = delete;
  SectionKey &operator=(const SectionKey &) = delete;
  HKEY get() const { return Key; }

private:
  HKEY Key = nullptr;
};

} // namespace

int CViewHost::ProfileInt(const char *Entry, int Default) {
  CWinApp *App = AfxGetApp();
  return App ? int(App->GetProfileInt(Section, Entry, Default)) : Default;
}

void CViewHost::WriteProfileInt(const char *Entry, int Value) {
  if (CWinApp *App = AfxGetApp())
    App->WriteProfileInt(Section, Entry, Value);
}

std::vector<uint8_t> CViewHost::ProfileBinary(const char *Entry) {
  SectionKey Key;
  if (!Key.get())
    return {};
  DWORD Type = 0, Size = 0;
  // The first query passes no buffer and only learns type and size; a value of another type counts
  // as absent.
  if (RegQueryValueEx(Key.get(), Entry, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS || Type != REG_BINARY)
    return {};
  std::vector<uint8_t> Bytes(Size);
  if (Size == 0)
    return Bytes;
  if (RegQueryValueEx(Key.get(), Entry, nullptr, &Type, Bytes.data(), &Size) != ERROR_SUCCESS)
    return {};
  // The second query writes back the number of bytes it really read, so the vector is cut to that.
  Bytes.resize(Size);
  return Bytes;
}

void CViewHost::WriteProfileBinary(const char *Entry, const uint8_t *Bytes, size_t Size) {
  SectionKey Key;
  if (Key.get())
    RegSetValueEx(Key.get(), Entry, 0, REG_BINARY, Bytes, DWORD(Size));
}

HWND CViewHost::MainWindow() {
  CWnd *Main = AfxGetMainWnd();
  return Main ? Main->GetSafeHwnd() : nullptr;
}

void CViewHost::Trace(const std::string &Line) {
  if (auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp()))
    App->TraceLine(Line);
}

// GetKeyState sets the high bit of its 16-bit result for a held key, which makes it negative.
bool CViewHost::KeyHeld(int VirtualKey) { return GetKeyState(VirtualKey) < 0; }

bool CViewHost::AskNewCabinet(CWnd *, std::string &, int &) { return false; }

bool CViewHost::ConfirmNotice(UINT Text) {
  CNoticeDialog Notice;
  Notice.SetMessage(Text);
  return Notice.DoModal() == IDOK;
}

bool CViewHost::AskCopyOut(CWnd *, CopyOutChoice &) { return false; }

void CViewHost::SetPreviewAllowed(bool Allowed) { explorerFlags().PreviewAllowed = Allowed; }

CViewHost &applicationViewHost() {
  static CViewHost Host;
  return Host;
}

UINT newTapeIdMessage() {
  // Registering the same string gives the same number throughout the session, so sender and
  // receiver must use identical text.
  static const UINT Message = RegisterWindowMessage("WmSetNewTapeID(set for PreviewWnd)");
  return Message;
}

} // namespace shelfview
