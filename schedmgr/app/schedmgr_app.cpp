/*
 * Starts and ends the manager process and gives the recording thread the window handles and
 * priority changes it asks for. InitInstance is a row of gates, each ending the start with FALSE;
 * only when all are passed are the mutexes, the window, the dialogs and the server process made,
 * in that order. Texts and resources come first because the later message boxes use them.
 * ExitInstance undoes the steps and tests what was reached, so it also suits a start that stopped
 * early.
 */
#include "schedmgr/app/schedmgr_app.h"

#include "schedmgr/res_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/kernel/priority.h"

#include <cstring>
#include <strings.h>

namespace schedmgr {

namespace {

// Ids of resource texts: the words that wordOf looks for on the command line.
constexpr UINT IdsSwitchWord = 800;
constexpr UINT IdsExitWord = 802;
constexpr UINT IdsAppTitle = 10000;
constexpr DWORD ServerPathMax = 270;

std::string machineValue(const char *SubKey, const char *Name, DWORD Max) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  // One byte more than the query may fill, so the text ends in a zero even if it was stored
  // without one. A value longer than Max fails the query and reads as empty.
  std::string Text(Max + 1, '\0');
  DWORD Type = 0, Size = Max;
  const LONG Read = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text.data()), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return {};
  // Cuts the padding off; otherwise text appended to the result, such as the library name in
  // InitInstance, would land behind zero bytes.
  Text.resize(std::strlen(Text.c_str()));
  return Text;
}

// Member must be null or come from malloc or strdup, because it is freed here; the new copy again
// belongs to Member.
void replaceText(LPCSTR &Member, const std::string &Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text.c_str());
}

} // namespace

CSchedmgrApp::CSchedmgrApp() = default;

CSchedmgrApp::~CSchedmgrApp() = default;

CSchedmgrApp::Word CSchedmgrApp::wordOf(const std::vector<std::string> &Arguments, const std::string &SwitchWord,
                                        const std::string &ExitWord) {
  // The switch word wins wherever it stands: with the exit word first and the switch word second
  // the result is still Switch. It must match exactly, while the exit word ignores case. An empty
  // word matches nothing, so a missing text does not make an empty argument count.
  for (const std::string &A : Arguments)
    if (!SwitchWord.empty() && A == SwitchWord)
      return Word::Switch;
  for (const std::string &A : Arguments)
    if (!ExitWord.empty() && ::strcasecmp(A.c_str(), ExitWord.c_str()) == 0)
      return Word::Exit;
  return Word::None;
}

// Another manager runs: bring it forward, tell it what this start said.
bool CSchedmgrApp::handOverToRunningManager(Word Said) {
  HANDLE Running = OpenMutex(MUTEX_ALL_ACCESS, FALSE, ManagerMutex);
  if (!Running)
    return false;
  // Found by its title, which createWindow sets to RostrelName. When the mutex exists but the
  // window does not yet, nothing is posted, and the result is still true so that this start ends.
  HWND Other = FindWindow(nullptr, RostrelName);
  if (Other) {
    SetFocus(Other);
    SetForegroundWindow(Other);
    PostMessage(Other, WM_COMMAND, ID_RM_SHOW_MAIN, 0);
  }
  CloseHandle(Running);
  // Posted after the show command, so the running manager handles that one first.
  if (Other && Said == Word::Switch)
    PostMessage(Other, WM_SECOND_SWITCH, 0, 0);
  else if (Other && Said == Word::Exit)
    PostMessage(Other, WM_EXIT_REQUEST, 0, 0);
  return true;
}

BOOL CSchedmgrApp::InitInstance() {
  const std::string Installed = machineValue(SuiteKeyPath, "INSTALLEDPATH", MAX_PATH);
  if (!Installed.empty())
    ResourceLibrary = LoadLibrary((Installed + "\\schedres.dll").c_str());
  // Set-up puts the resource libraries beside the suite's own ("RESOURCEPATH"),
  // where the texts come from too; without this one the dialogs, menus and
  // icons would all be missing.
  if (HMODULE Resources = ResourceLibrary ? ResourceLibrary : resLibrary())
    AfxSetResourceHandle(Resources);
  // Done before the first message box, since they use m_pszAppName as their caption.
  if (const std::string Title = resText(IdsAppTitle); !Title.empty())
    replaceText(m_pszAppName, Title);

  if (FAILED(CoInitialize(nullptr)))
    return FALSE;
  ComStarted = true;
  // Without OLE the start goes on after message 503; only the hook is left out.
  if (FAILED(OleInitialize(nullptr)))
    MessageBox(nullptr, (resFormat(10001, {int64_t(503)}) + resText(503)).c_str(), m_pszAppName,
               MB_OK | MB_ICONERROR);
  else
    Hook.Register(m_hInstance, GetCurrentThreadId(), GetCurrentThreadId());

  if (!Ticket.Granted()) {
    MessageBox(nullptr, resText(523).c_str(), m_pszAppName, MB_OK);
    return FALSE;
  }

  std::vector<std::string> Arguments;
  for (int I = 1; I < __argc; ++I)
    Arguments.emplace_back(__argv[I]);
  const Word Said = wordOf(Arguments, resText(IdsSwitchWord), resText(IdsExitWord));
  if (handOverToRunningManager(Said))
    return FALSE;
  // A word is meant for a manager that already runs. With none there, this start ends too and does
  // not become the manager.
  if (Said != Word::None)
    return FALSE;

  const QualtabResult Country = QualtabGetCountryCode();
  // For 1 and 81 set-up is not looked for. Any other code stops the start only while the AREASETUP
  // mutex exists.
  if (Country != 1 && Country != 81) {
    if (HANDLE Setup = OpenMutex(SYNCHRONIZE, FALSE, "AREASETUP")) {
      CloseHandle(Setup);
      MessageBox(nullptr, resText(8001).c_str(), m_pszAppName, MB_OK);
      return FALSE;
    }
  }

  // Made only after handOverToRunningManager, which would otherwise find this process's own mutex.
  // Both handles stay open until ExitInstance, because the names vanish with their last handle.
  ManagerMutexHandle = CreateMutex(nullptr, FALSE, ManagerMutex);
  // The network server looks for this one before it starts a manager.
  ServerSeenHandle = CreateMutex(nullptr, FALSE, ServerSeenMutex);

  // Read before the window is made, because that starts the recording thread, which may ask for
  // this priority. A missing value or one of another type leaves RecordingPriority as it was.
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, RostrelKey, 0, KEY_READ, &Key) == ERROR_SUCCESS) {
    DWORD Value = 0, Type = 0, Size = sizeof Value;
    if (RegQueryValueEx(Key, "RecProcPri", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) ==
            ERROR_SUCCESS &&
        Type == REG_DWORD)
      RecordingPriority = Value;
    RegCloseKey(Key);
  }

  // Window is set before createWindow runs because mainWindow reads it during the creation. Until
  // the dialogs exist, which need the window themselves, it works with its plain UI.
  Window = std::make_unique<CSchedmgrWnd>(*this);
  if (!Window->createWindow()) {
    Window.reset();
    return FALSE;
  }
  MainHandle.store(Window->GetSafeHwnd());
  m_pMainWnd = Window.get();
  Dialogs = std::make_unique<DialogUi>(*Window);
  Window->setUi(Dialogs.get());
  startServer();
  return TRUE;
}

void CSchedmgrApp::startServer() {
  const std::string Path = machineValue(SuiteKeyPath, "VidmoraServerPath", ServerPathMax);
  if (Path.empty())
    return;
  // The quotes keep a path with spaces, such as one under Program Files, together as one argument.
  // CreateProcess takes the line as a writable buffer, hence data() on a local string.
  std::string Line = "\"" + Path + "\" -hide";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcess(Path.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                     &Startup, &Started))
    return;
  // Closing the handles does not end the server; it runs on by itself.
  CloseHandle(Started.hThread);
  CloseHandle(Started.hProcess);
}

int CSchedmgrApp::ExitInstance() {
  // Cleared first so that destroying the window below posts no quit message from PostNcDestroy.
  m_pMainWnd = nullptr;
  MainHandle.store(nullptr);
  // The window gets its plain UI back before the dialogs are deleted, because its onDestroy still
  // calls through that pointer.
  if (Window)
    Window->setUi(nullptr);
  Dialogs.reset();
  Window.reset();
  Hook.Unregister();
  if (ComStarted) {
    OleUninitialize();
    CoUninitialize();
  }
  // Released after the window and its recording thread are gone, so a new start finds this manager
  // until then.
  if (ServerSeenHandle)
    CloseHandle(ServerSeenHandle);
  if (ManagerMutexHandle)
    CloseHandle(ManagerMutexHandle);
  ServerSeenHandle = ManagerMutexHandle = nullptr;
  if (ResourceLibrary) {
    // Resource lookups go back to the program itself before the library they used is unloaded.
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(ResourceLibrary);
    ResourceLibrary = nullptr;
  }
  return CWinApp::ExitInstance();
}

HWND CSchedmgrApp::mainWindow() {
  // The recording thread asks before the window's creation has returned:
  // the handle is known from the window's first message on.
  if (HWND Known = MainHandle.load())
    return Known;
  // Answers while createWindow is still running, when MainHandle has not been stored yet.
  return Window ? Window->GetSafeHwnd() : nullptr;
}

HWND CSchedmgrApp::mainDialog() { return Window ? Window->ui().mainDialogWindow() : nullptr; }

// Changes the class of the whole process, not just of the calling thread. NORMAL_PRIORITY_CLASS as
// the setting means that neither this nor the restore touches it.
void CSchedmgrApp::raiseRecordingPriority() {
  if (RecordingPriority != NORMAL_PRIORITY_CLASS)
    SetPriorityClass(GetCurrentProcess(), RecordingPriority);
}

void CSchedmgrApp::restoreRecordingPriority() {
  if (RecordingPriority != NORMAL_PRIORITY_CLASS)
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

} // namespace schedmgr
