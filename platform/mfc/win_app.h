// CWinApp: the program's one application object. A program defines one
// global object of a class derived from it and runs it from main:
//
//   class CPlayerApp : public CWinApp { BOOL InitInstance() override; ... };
//   CPlayerApp theApp;
//   TAVISK_APP_MAIN()    // int main(...) { return AfxWinMain(argc, argv); }
//
// AfxWinMain fills in the instance, the command line and the names, runs
// InitInstance and, when it succeeds, the message loop (Run) until the main
// window is gone; the result of ExitInstance is the exit code.
//
// Profile values live in the registry once SetRegistryKey has named the
// maker's key: HKEY_CURRENT_USER\Software\<key>\<profile name>\<section>.
// Without it they go to the profile file named by m_pszProfileName.
//
// The text members (m_pszAppName, m_pszHelpFilePath, ...) are allocated with
// malloc and freed with the object, so a program may replace one with
// free() and strdup().
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/message_map.h"
#include "platform/mfc/win_thread.h"

#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_SETINDEX 0x0005u
#define HELP_CONTEXTPOPUP 0x0008u
#define HELP_FINDER 0x000Bu
#endif

// The standard command ids and the base of the help context numbers.
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
// The application's title string in its resources.
#define AFX_IDS_APP_TITLE 0xE000
// Help contexts: a command's is HID_BASE_COMMAND + its id, a resource's
// (a frame's or a dialog's) HID_BASE_RESOURCE + its id.
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
// A message box's: HID_BASE_PROMPT + the help id AfxMessageBox was given.
#define HID_BASE_PROMPT 0x00030000UL

// Arguments as the C runtime split them, set by AfxWinMain.
extern TAVISK_PLATFORM_API int __argc;
extern TAVISK_PLATFORM_API char **__argv;

// The command line as CWinApp::ParseCommandLine hands it out: each argument
// in turn, a flag ('-' or '/' first) without its lead character.
class TAVISK_PLATFORM_API CCommandLineInfo {
public:
  virtual ~CCommandLineInfo() = default;
  // The default takes the first plain argument as the file name and keeps
  // flags it knows nothing of.
  virtual void ParseParam(const char *pszParam, BOOL bFlag, BOOL bLast);

  CString m_strFileName;
  enum { FileNew, FileOpen, FileNothing = -1 } m_nShellCommand = FileNew;
};

class TAVISK_PLATFORM_API CWinApp : public CWinThread {
public:
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int Run() override;
  BOOL OnIdle(LONG lCount) override;
  int ExitInstance() override;

  void ParseCommandLine(CCommandLineInfo &rCmdInfo);

  // Profile values. A missing value (or one of another type) reads as the
  // default. WriteProfileString with a null value deletes the entry, with a
  // null entry the whole section.
  void SetRegistryKey(LPCSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
  CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
  // A binary value: *ppData is allocated with new[] for the caller to
  // delete[]; FALSE (null, 0) when it is missing. Without a registry key the
  // profile file keeps it as hexadecimal text.
  BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE *ppData, UINT *pBytes);
  BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes);
  // The application's key and a section's key (created when missing), for
  // the caller to close; null without SetRegistryKey or on failure.
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCSTR lpszSection);

  // nCode 1 shows the wait cursor (counted), -1 takes one back, 0 shows it
  // again after something else set the cursor.
  virtual void DoWaitCursor(int nCode);

  // Help requests; the defaults ask the platform's help calls with the
  // application's help file and main window.
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
  virtual void HtmlHelp(DWORD_PTR dwData, UINT nCmd = 0x000F);

  HINSTANCE m_hInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  // While AfxMessageBox shows a box with a help id: its help context, which
  // F1 in the box asks WinHelp for; else 0.
  DWORD m_dwPromptContext = 0;

protected:
  // The standard commands: ID_APP_EXIT closes the main window; the help
  // commands end in WinHelp.
  afx_msg void OnAppExit();
  afx_msg void OnHelp();
  afx_msg void OnHelpIndex();
  afx_msg void OnHelpFinder();
  afx_msg void OnHelpUsing();

  DECLARE_MESSAGE_MAP()

private:
  friend TAVISK_PLATFORM_API int AfxWinMain(int argc, char **argv);
  void initNames();
  std::string m_CmdLine;
  int m_nWaitCursorCount = 0;
  HCURSOR m_hcurWaitCursorRestore = nullptr;
};

// The application object (null before it is made), its instance, its name.
TAVISK_PLATFORM_API CWinApp *AfxGetApp();
TAVISK_PLATFORM_API HINSTANCE AfxGetInstanceHandle();
TAVISK_PLATFORM_API LPCSTR AfxGetAppName();
TAVISK_PLATFORM_API CWnd *AfxGetMainWnd();
// Where dialogs, menus, strings and images are loaded from: the program
// itself until a resource library is set.
TAVISK_PLATFORM_API HINSTANCE AfxGetResourceHandle();
TAVISK_PLATFORM_API void AfxSetResourceHandle(HINSTANCE hInstResource);

// Runs the application object: initialisation, InitInstance, Run; returns
// the exit code.
TAVISK_PLATFORM_API int AfxWinMain(int argc, char **argv);

#define TAVISK_APP_MAIN()                                                                       \
  int main(int argc, char **argv) { return AfxWinMain(argc, argv); }

// Message boxes owned by the main window (or the dialog open over it),
// captioned with the application's name. nIDHelp is accepted for its form:
// the platform's message boxes carry no help context.
TAVISK_PLATFORM_API int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is the resource string nIDPrompt.
TAVISK_PLATFORM_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

// The wait cursor for the life of the object.
class TAVISK_PLATFORM_API CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;
  // Shows it again after a message box or dialog changed the cursor.
  void Restore();
};
