/*
 * Starts the explorer, keeps it to one running copy and takes it down again. The constructor
 * claims a named mutex and keeps the error code. InitInstance then works through numbered steps
 * whose order matters: message boxes need the resource library, profile calls need the registry
 * key, and posted requests need the main window. A second start sees the mutex error and sends its
 * request to the window that carries the program's name as a property. ExitInstance also runs when
 * InitInstance gave up early, so it tests what exists before releasing it.
 */
#include "shelfview/app/explorer_app.h"

#include "shelfview/app/about_dialog.h"
#include "shelfview/app/main_frame.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/suite_programs.h"
#include "shelfview/res/resource_ids.h"

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/ole.h"
#include "platform/shell/help.h"

namespace shelfview {

namespace {

// Made owned when the application object is made, before InitInstance; the
// spelling is the one every explorer looks for.
constexpr const char *InstanceMutexName = "Reelbrowse execution contorol mutex";
constexpr const char *CopyPlayerKey = "Software\\Corvane Corporation\\Tavisk\\Reelbrowse\\Settings";

// MFC releases m_pszAppName and m_pszHelpFilePath with free, so the new text must come from strdup
// and the old one is freed here.
void replaceText(LPCSTR &Member, const std::string &Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text.c_str());
}

// The drive and folder of a path, with its last backslash.
std::string folderOf(const std::string &Path) {
  const size_t Slash = Path.find_last_of("\\/");
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string programPath() {
  char Path[MAX_PATH] = "";
  // The length is 0 on failure, which makes the result an empty string.
  const DWORD Length = GetModuleFileName(nullptr, Path, sizeof Path);
  return std::string(Path, Length);
}

} // namespace

BEGIN_MESSAGE_MAP(CExplorerApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, &CExplorerApp::OnAppAbout)
END_MESSAGE_MAP()

void CExplorerApp::OnAppAbout() {
  CAboutDialog About;
  About.DoModal();
}

CExplorerApp::CExplorerApp() {
  // A second start also gets a valid handle; only GetLastError tells that the mutex existed, so it
  // must be read before another call changes it. With no handle the error is kept as 0 and the
  // program goes on as the first.
  m_hInstanceMutex = CreateMutex(nullptr, TRUE, InstanceMutexName);
  m_dwMutexError = m_hInstanceMutex ? GetLastError() : 0;
  m_tapeApi.SetTraceSink([this](const std::string &Text) { TraceLine(Text); });
}

CExplorerApp::~CExplorerApp() {
  if (m_hInstanceMutex)
    CloseHandle(m_hInstanceMutex);
}

// The file name without folder and last extension: C:\Apps\shelf.v2.exe gives shelf.v2.
// InitInstance sets this mark and HandOver searches for it, so both must build it here.
std::string CExplorerApp::ProgramName() const {
  std::string Name = programPath();
  const size_t Slash = Name.find_last_of("\\/");
  if (Slash != std::string::npos)
    Name = Name.substr(Slash + 1);
  const size_t Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

BOOL CExplorerApp::InitInstance() {
  // Every part of the explorer knows its messages from the start (the
  // hand-over to a running explorer posts two of them).
  explorerMessages();
  // 1. The resource library beside the program.
  m_hResources = LoadLibrary((folderOf(programPath()) + "shelfres.dll").c_str());
  // Without the library the resource handle stays as it was and the start goes on.
  if (m_hResources)
    AfxSetResourceHandle(m_hResources);
  if (const std::string Title = resText(ids::AppTitle); !Title.empty())
    replaceText(m_pszAppName, Title);

  // 2. The suite's programs run in one logon session.
  if (!m_Ticket.Granted()) {
    AfxMessageBox(resText(ids::OtherSession).c_str(), MB_OK);
    return FALSE;
  }
  // 3.
  std::string HelpPath;
  shelfview::ReadSuiteValue(5, HelpPath);
  replaceText(m_pszHelpFilePath, HelpPath);
  // 4.
  const StartRequest Request = parseCommandLine(m_lpCmdLine ? m_lpCmdLine : "");
  // 5. Another explorer runs: it gets the request.
  if (m_dwMutexError != 0) {
    // Returning FALSE ends this process without a message loop; MFC still calls ExitInstance.
    HandOver(Request);
    return FALSE;
  }
  // 6.
  if (!CheckTranscoderVersion()) {
    AfxMessageBox(resText(ids::TranscoderVersionWrong).c_str(), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // 7, 8.
  m_bOleStarted = AfxOleInit() != FALSE;
  // A failed OLE start is reported but does not stop the explorer; the flag keeps ExitInstance
  // from undoing a start that did not happen.
  if (!m_bOleStarted)
    AfxMessageBox(resText(ids::OleCannotStart).c_str(), MB_OK);
  // The progress dialogs' bars and the lists of the views and dialogs.
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&Classes);
  // Must precede the first profile call, here and in the view, or the settings would go to an INI
  // file. MFC takes the profile name from m_pszAppName at this point, so the title set above
  // becomes part of the key.
  SetRegistryKey("Corvane Corporation\\Tavisk");
  // 9. Without a channel table the area set-up comes first.
  std::string ChannelTable;
  // Waits for the set-up program to end; its result is not read, so the start goes on either way.
  if (!shelfview::ReadSuiteValue(7, ChannelTable) || ChannelTable.empty())
    RunSuiteProgram(6, "", true);
  // 10.
  char Documents[MAX_PATH] = "";
  if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                Documents)))
    SetCurrentDirectory(Documents);
  // 11.
  m_pTrace = std::make_unique<CTraceWindow>();
  // The log is optional: TraceLine and ToggleTraceWindow do nothing while m_pTrace is null. It is
  // made before the frame so that the frame's trace callback has somewhere to write.
  if (!m_pTrace->CreateHidden())
    m_pTrace.reset();
  // 12.
  m_pFrame = std::make_unique<CMainFrame>(
      m_tapeApi, [this](const std::string &Text) { TraceLine(Text); }, IsExtMediaDisabled());
  if (!m_pFrame->IsReady() || !m_pFrame->LoadFrame(ids::MainFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    m_pFrame.reset();
    return FALSE;
  }
  // MFC's pointer only borrows the frame; m_pFrame owns it.
  m_pMainWnd = m_pFrame.get();
  // 13.
  m_pFrame->ShowWindow(m_pFrame->SavedMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  m_pFrame->UpdateWindow();
  m_pFrame->RestoreViewMode();
  MSG Waiting;
  // Handles what showing the frame has queued before the mark is set and the requests are posted.
  while (PeekMessage(&Waiting, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Waiting);
    DispatchMessage(&Waiting);
  }
  // 14. The mark a second start looks for.
  const HWND Main = m_pFrame->GetSafeHwnd();
  // The value only has to be non-null, because GetProp returns null for a window without the mark.
  SetProp(Main, ProgramName().c_str(), reinterpret_cast<HANDLE>(1));
  // 15.
  if (Request.Mount) {
    PostMessage(Main, WmMountCabinet, WPARAM(Request.Mount), 0);
  } else {
    int Capsule = Request.Capsule;
    if (Request.Markvis >= 0) {
      // The view builds the index at its first timer, after this; the code
      // is looked up in a full one.
      if (m_tapeApi.GetCapsuleCount() == 0)
        m_tapeApi.RebuildIndex();
      Capsule = m_tapeApi.FindTapeByMarkvisCode(Request.Markvis);
    }
    // A capsule of -3 means none and goes out as 0, whether it comes from the command line or from
    // the code lookup.
    PostMessage(Main, WmSelectTape, WPARAM(Capsule == -3 ? 0 : Capsule), 0);
  }
  // 16. The value always exists afterwards.
  const CString Url = GetProfileString("Settings", "ReserveURL", "");
  WriteProfileString("Settings", "ReserveURL", Url);
  // 17.
  HKEY Own = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(SuiteKeyPath) + "\\" + m_strProductName).c_str(), 0, KEY_READ,
                   &Own) == ERROR_SUCCESS) {
    char Drives[257] = "";
    DWORD Type = 0, Size = 256;
    if (RegQueryValueEx(Own, "AutoMountDrive", nullptr, &Type, reinterpret_cast<BYTE *>(Drives), &Size) ==
            ERROR_SUCCESS &&
        Type == REG_SZ) {
      // Registry text may lack its terminator. The buffer has one byte more than the 256 offered,
      // so even a full read leaves room for the zero.
      Drives[std::min<DWORD>(Size, 256)] = '\0';
      // The second parameter is 1 for drives from the settings and 0 for the one named on the
      // command line.
      for (char Letter : autoMountLetters(Drives))
        PostMessage(Main, WmMountCabinet, WPARAM(Letter), 1);
    }
    RegCloseKey(Own);
  }
  // 18.
  HKEY Settings = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, CopyPlayerKey, 0, KEY_ALL_ACCESS, &Settings) == ERROR_SUCCESS) {
    RegDeleteValue(Settings, "CopyPlayer");
    RegCloseKey(Settings);
  }
  // 19.
  LoadPlugIns();
  return TRUE;
}

void CExplorerApp::HandOver(const StartRequest &Request) {
  struct Walk {
    std::string Mark;
    StartRequest Request;
  } W{ProgramName(), Request};
  // EnumWindows returns only after the walk, so W can live on this stack. The callback returns
  // TRUE after a match too, so the walk goes on to further marked windows.
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        const Walk &W = *reinterpret_cast<const Walk *>(Param);
        if (!GetProp(Window, W.Mark.c_str()))
          return TRUE;
        if (IsIconic(Window))
          ShowWindow(Window, SW_RESTORE);
        SetForegroundWindow(Window);
        // If the running explorer has a dialog open, that popup comes to the front instead of the
        // frame it blocks.
        SetForegroundWindow(GetLastActivePopup(Window));
        if (W.Request.Mount)
          PostMessage(Window, WmMountCabinet, WPARAM(W.Request.Mount), 0);
        else
          SendMessage(Window, WmSelectTape, WPARAM(W.Request.Capsule), 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&W));
}

int CExplorerApp::ExitInstance() {
  if (m_pszHelpFilePath && *m_pszHelpFilePath)
    ::HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  m_pMainWnd = nullptr;
  // The window is already gone when the user closed it; after a failed start it may still exist.
  // The frame goes before the trace window, which its callback writes to.
  if (m_pFrame && m_pFrame->GetSafeHwnd())
    m_pFrame->DestroyWindow();
  m_pFrame.reset();
  m_pTrace.reset();
  m_tapeApi.CloseClient();
  if (m_bOleStarted)
    OleUninitialize();
  if (m_hResources) {
    // MFC must stop looking for resources in the library before it is unloaded.
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(m_hResources);
    m_hResources = nullptr;
  }
  return CWinApp::ExitInstance();
}

DWORD CExplorerApp::HelpTopic(DWORD_PTR Data, UINT Command) { return explorerHelpTopic(Data, Command); }

void CExplorerApp::WinHelp(DWORD_PTR Data, UINT Command) {
  ::HtmlHelp(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr, m_pszHelpFilePath, HH_HELP_CONTEXT,
           HelpTopic(Data, Command));
}

// The namespace must be spelled out: a plain ReadSuiteValue would find this method again and
// recurse without end. The same holds for LoadPlugIns, GetPlugIn and IsExtMediaDisabled below.
bool CExplorerApp::ReadSuiteValue(int Index, std::string &Value) const {
  return shelfview::ReadSuiteValue(Index, Value);
}

bool CExplorerApp::RunSuiteProgram(int Index, const std::string &Arguments, bool Wait) const {
  return StartProgram(Index, Arguments, Wait);
}

void CExplorerApp::LoadPlugIns() {
  const PlugIns Found = shelfview::LoadPlugIns();
  m_astrPlugIns = Found.Names;
  m_nDvdPlugIn = Found.DvdPlugIn;
}

// Gives an empty string for an index out of range, a missing key or a value that is not plain
// text.
std::string CExplorerApp::GetPlugInName(int Index) const {
  std::string Name, Path, Option;
  if (Index < 0 || Index >= GetPlugInCount())
    return {};
  HKEY Key = nullptr;
  const std::string SubKey = std::string(SuiteKeyPath) + "\\PlugIns\\" + m_astrPlugIns[size_t(Index)];
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SubKey.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Text[257] = "";
  DWORD Type = 0, Size = 256;
  // The empty value name reads the key's default value. Text longer than the 256 bytes offered
  // makes the call fail, so a cut name is not returned.
  const bool Read = RegQueryValueEx(Key, "", nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size) == ERROR_SUCCESS &&
                    Type == REG_SZ;
  RegCloseKey(Key);
  return Read ? std::string(Text) : std::string();
}

bool CExplorerApp::GetPlugIn(int Index, std::string &Name, std::string &Path, std::string &Option) const {
  if (Index < 0 || Index >= GetPlugInCount())
    return false;
  return shelfview::GetPlugIn(m_astrPlugIns[size_t(Index)], Name, Path, Option);
}

bool CExplorerApp::IsExtMediaDisabled() const { return shelfview::IsExtMediaDisabled(); }

// May be called before the trace window is made and after it is gone; such lines are dropped.
void CExplorerApp::TraceLine(const std::string &Text) {
  if (m_pTrace)
    m_pTrace->AddLine(Text);
}

void CExplorerApp::ToggleTraceWindow() {
  if (m_pTrace)
    m_pTrace->Toggle();
}

} // namespace shelfview
