// CExplorerApp: the application object of the library explorer. It loads
// the explorer's resource library, checks that it runs in the suite's
// logon session and that the transcoder has the interface it was built for,
// hands a second start's request over to the running explorer, starts the
// area set-up while no channel table exists, creates the main window, passes
// it the capsule or removable library the command line names and mounts the
// libraries the settings list. It owns the one CTapeApi of the process, the
// diagnostic log, the help mapping and the plug-in list.
#pragma once

#include "shelfview/app/trace_window.h"
#include "shelfview/lib/command_line.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/transcode/transcoder_calls.h"

#include "common/session_ticket.h"
#include "platform/mfc/mfc.h"

#include <memory>
#include <string>
#include <vector>

namespace shelfview {

class CMainFrame;

class CExplorerApp : public CWinApp {
public:
  CExplorerApp();
  ~CExplorerApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  void WinHelp(DWORD_PTR Data, UINT Command = HELP_CONTEXT) override;

  // The topic a help request shows.
  static DWORD HelpTopic(DWORD_PTR Data, UINT Command);

  bool ReadSuiteValue(int Index, std::string &Value) const;
  bool RunSuiteProgram(int Index, const std::string &Arguments, bool Wait) const;
  void LoadPlugIns();
  int GetPlugInCount() const { return int(m_astrPlugIns.size()); }
  std::string GetPlugInName(int Index) const;
  bool GetPlugIn(int Index, std::string &Name, std::string &Path, std::string &Option) const;
  int GetDvdPlugIn() const { return m_nDvdPlugIn; }
  bool IsExtMediaDisabled() const;
  void TraceLine(const std::string &Text);
  void ToggleTraceWindow();

  CTapeApi &TapeApi() { return m_tapeApi; }

protected:
  afx_msg void OnAppAbout();
  DECLARE_MESSAGE_MAP()

private:
  // Walks the top-level windows that carry the program's mark and gives each
  // the request; the visual-tag code is not handed over.
  void HandOver(const StartRequest &Request);
  std::string ProgramName() const;

  CSrvTicket m_Ticket;
  int m_nDvdPlugIn = -1;
  int m_nReserved = 0;
  std::string m_strProductName = "Reelbrowse";
  CTapeApi m_tapeApi;
  bool m_bFlag1 = true, m_bFlag2 = false, m_bFlag3 = false;
  std::vector<std::string> m_astrPlugIns;

  HANDLE m_hInstanceMutex = nullptr;
  DWORD m_dwMutexError = 0;
  HMODULE m_hResources = nullptr;
  bool m_bOleStarted = false;
  std::unique_ptr<CTraceWindow> m_pTrace;
  std::unique_ptr<CMainFrame> m_pFrame;
};

} // namespace shelfview
