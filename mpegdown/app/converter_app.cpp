// mpegdown: the MPEG-2 to MPEG-1 converter, a resident tray program. One
// instance runs per user: a second start hands its capsule IDs to the first
// and ends; a start in another logon session than the suite's is refused.
#include "mpegdown/app/main_frame.h"
#include "mpegdown/engine/command_line.h"
#include "mpegdown/res/resource_ids.h"

#include "common/session_ticket.h"
#include "platform/mfc/mfc.h"
#include "platform/comctl/comctl.h"
#include "platform/mfc/ole.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mpegdown {
namespace {

// Names both the mutex and the window property by which a later start finds the first one's
// window.
constexpr const char *kInstanceName = "VidmoraMpeg2to1ModuleTicket";

// The single-instance mutex, taken before the application object: held for
// the program's life by the first instance.
struct InstanceMutex {
  InstanceMutex() {
    Handle = CreateMutex(nullptr, FALSE, kInstanceName);
    if (!Handle)
      return;
    // Read directly after CreateMutex, before another call can replace the error code.
    const bool Created = GetLastError() != ERROR_ALREADY_EXISTS;
    const DWORD Wait = WaitForSingleObject(Handle, 0);
    // An abandoned mutex also passes to the waiter, when its last owner ended without releasing
    // it. The zero timeout keeps a second start from blocking.
    Owned = Wait == WAIT_OBJECT_0 || Wait == WAIT_ABANDONED;
    First = Created && Owned;
  }
  ~InstanceMutex() {
    if (Owned)
      ReleaseMutex(Handle);
    if (Handle)
      CloseHandle(Handle);
  }
  HANDLE Handle = nullptr;
  bool Owned = false;
  bool First = false;
};

// Defined before theApp in the same source, so it is constructed first and destroyed last.
InstanceMutex Instance;

// Member must be null or come from malloc or strdup, since it is released with free.
void replaceText(LPCSTR &Member, const std::string &Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text.c_str());
}

class CConverterApp : public CWinApp {
public:
  BOOL InitInstance() override;
  int ExitInstance() override;

private:
  void handOver(const std::vector<uint32_t> &Ids);

  CSrvTicket Ticket;
  HMODULE Resources = nullptr;
  std::string Documents;
};

BOOL CConverterApp::InitInstance() {
  // Comes first because the title and the refusal message are loaded by ID from these resources.
  if ((Resources = LoadLibrary("mpegdownres.dll")))
    AfxSetResourceHandle(Resources);
  CString Name;
  if (Name.LoadString(res::AppTitle))
    replaceText(m_pszAppName, Name.GetString());
  if (!Ticket.Granted()) {
    AfxMessageBox(res::OtherUser);
    return FALSE;
  }
  std::vector<std::string> Args;
  for (int I = 1; I < __argc; ++I)
    Args.emplace_back(__argv[I]);
  const ConverterArguments Parsed = ParseConverterArguments(Args);
  const UINT ExportStart = converterMessages().ExportStart;

  // Tested after the ticket, so a start from a refused session hands nothing over.
  if (!Instance.First) {
    handOver(Parsed.Ids);
    return FALSE;
  }

  char Folder[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, Folder)))
    Documents = Folder;
  AfxOleInit();
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Classes);
  SetRegistryKey("Corvane Corporation\\Tavisk");

  auto *Frame = new CMainFrame(Documents);
  m_pMainWnd = Frame;
  if (!Frame->LoadFrame(res::MainFrame, WS_OVERLAPPEDWINDOW)) {
    m_pMainWnd = nullptr;
    return FALSE;
  }
  if (!Parsed.Hide) {
    Frame->ShowWindow(SW_SHOW);
    Frame->UpdateWindow();
    Frame->SetFocus();
  }
  // The value only has to differ from null, which GetProp returns for windows without the
  // property.
  SetProp(Frame->GetSafeHwnd(), kInstanceName, reinterpret_cast<HANDLE>(1));
  // Posted rather than sent, so the exports start once the message loop runs.
  for (uint32_t Id : Parsed.Ids)
    Frame->PostMessage(ExportStart, 0, LPARAM(Id));
  return TRUE;
}

void CConverterApp::handOver(const std::vector<uint32_t> &Ids) {
  const UINT ExportStart = converterMessages().ExportStart;
  bool Posted = false;
  for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) {
    if (!GetProp(W, kInstanceName))
      continue;
    if (!IsWindowVisible(W))
      ShowWindow(W, SW_SHOW);
    if (IsIconic(W))
      ShowWindow(W, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(W));
    // Only the first marked window gets the IDs, so no capsule is queued twice. Further ones are
    // just brought forward.
    if (!Posted)
      for (uint32_t Id : Ids)
        PostMessage(W, ExportStart, 0, LPARAM(Id));
    Posted = true;
  }
}

int CConverterApp::ExitInstance() {
  if (Resources) {
    // Resource lookups must return to the program's own module before the library is unloaded, or
    // they would use a dead handle.
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(Resources);
  }
  return CWinApp::ExitInstance();
}

} // namespace
} // namespace mpegdown

mpegdown::CConverterApp theApp;

TAVISK_APP_MAIN()
