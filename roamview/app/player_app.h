// CPlayerApp: the application object of the network player "roamview". Its
// start-up loads the resource library, lets one player run (a second start
// hands its request to the running one by window property and registered
// message), makes sure the filter classes it plays with can be created and
// makes the main frame. It holds the state every window of the player
// shares, the fonts and the two playback graphs.
#pragma once

#include "roamview/client/channel_list.h"
#include "roamview/client/server_socket.h"
#include "roamview/graph/playback_graph.h"

#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/mfc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace roamview {

class CMainFrame;

inline constexpr const char *PlayerMutexName = "NimbelPlayer Mutex Ticket";
inline constexpr const char *ImportMutexName = "NimbelPlayer -tvpi 84419921-385C-4875-9952-6AC6777774AA";
inline constexpr const char *PlayerRegistryKey = "Corvane Corporation\\Tavisk";
inline constexpr const char *SettingsSection = "Settings";

// The information on the capsule being played.
struct LocalCapsuleInfo {
  uint32_t CapsuleId = 0;
  std::string Name; // at most 511 bytes
  uint64_t MovieBytes = 0, IndexBytes = 0;
  uint32_t Length = 0, Quality = 0;
};

// What the windows of the player read and write, with the values of a start.
struct PlayerState {
  int deck = 2;       // 1 TV deck, 2 playback deck
  int playState = 2;  // 0 playing, 1 paused, 2 stopped
  int sourceKind = 0; // the source filter's mode of the open source, 0 none
  std::string sourceName;
  double savedPosition = 0;
  int recordingNow = 0, repeatPlayback = 0;
  int sizeMode = 1, filmRollShown = 0, audioMix = 0;
  int activeSheetPage = 1, playerRunning = 1, mayEndSession = 1;
  int componentsReady = 0, autoConnectAtStart = 1, fullQualityPlayback = 0;
};

// The request that keeps the system and the display awake while the player runs.
inline constexpr EXECUTION_STATE PlayerExecutionState = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;

class CPlayerApp : public CWinApp {
public:
  CPlayerApp();
  ~CPlayerApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

  // Shows string Id of the resource library (of the program itself before
  // the library is loaded), captioned with the program's title.
  int ShowText(UINT Id, UINT Type);

  // The one client of the connected server, from the start-up's sockets to
  // the end of the run.
  CServerSocket &Server() { return *ServerClient; }
  // Whether the server client exists and is logged in to a server.
  bool ServerConnected() const { return ServerClient && ServerClient->IsConnected(); }
  // Makes the server client (the start-up does it once sockets run).
  void StartServerClient();
  // The live quality the picture-quality setting asks for.
  int LiveQuality();

  PlayerState State;
  LocalCapsuleInfo localCapsuleInfo;
  CChannelList channelList;
  CPlaybackGraph playbackGraph, liveGraph;
  CFont NormalFont, BoldFont, LargeFont;
  std::string ProgramFolder; // with its final backslash

protected:
  afx_msg void OnAppAbout();
  afx_msg void OnHelpCommand();
  afx_msg void OnHelpIndexCommand();
  afx_msg void OnHelpUsingCommand();
  DECLARE_MESSAGE_MAP()

private:
  bool loadResourceLibrary();
  void createFonts();
  bool importAlreadyRunning();
  void forwardToRunningPlayer(int Kind, const std::vector<std::string> &Args);
  bool componentFilesPresent();
  bool createMainFrame();
  void runProgrammeImport(const std::string &Path, LRESULT Connected);

  HINSTANCE ResourceLib = nullptr;
  HANDLE PlayerMutex = nullptr, ImportMutex = nullptr;
  bool OleStarted = false, SocketsStarted = false;
  std::unique_ptr<CMainFrame> Frame;
  class ClientHost;
  std::unique_ptr<ClientHost> ServerHost;
  std::unique_ptr<CServerSocket> ServerClient;
};

// The one application object.
CPlayerApp &thePlayer();

// The program's arguments after its name.
std::vector<std::string> PlayerArguments();

} // namespace roamview
