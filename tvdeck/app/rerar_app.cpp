/*
 * Holds the viewer's application-wide state and handles the commands that belong to no single
 * window. Construction goes in a fixed order: window messages, COM, the region, the binding to the
 * capture component, then the settings, which are read for that region. The message boxes, texts
 * and icons come from the resource library when one is loaded, otherwise from the program itself.
 * The exit command and its menu update both ask exitAction, so they cannot disagree.
 */
#include "tvdeck/app/rerar_app.h"

#include "tvdeck/app/main_frame.h"
#include "tvdeck/app/registered_messages.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>

namespace tvdeck {

namespace {

constexpr UINT IdsCaption = 128;
constexpr UINT IddAbout = 100;
constexpr UINT IdQualityStandard = 32806;
constexpr UINT IdQualityHigh = 32807;
constexpr UINT IdAppAbout = 57664;
constexpr UINT IdAppExit = 57665;

} // namespace

BEGIN_MESSAGE_MAP(CRerarApp, CWinApp)
ON_COMMAND(IdAppAbout, &CRerarApp::OnAppAbout)
ON_COMMAND(IdQualityHigh, &CRerarApp::OnQualityHigh)
ON_UPDATE_COMMAND_UI(IdQualityHigh, &CRerarApp::OnUpdateQualityHigh)
ON_COMMAND(IdQualityStandard, &CRerarApp::OnQualityStandard)
ON_UPDATE_COMMAND_UI(IdQualityStandard, &CRerarApp::OnUpdateQualityStandard)
ON_COMMAND(IdAppExit, &CRerarApp::OnAppExitCommand)
ON_UPDATE_COMMAND_UI(IdAppExit, &CRerarApp::OnUpdateAppExit)
ON_COMMAND(ID_HELP_USING, &CRerarApp::OnHelpUsingCommand)
ON_COMMAND(ID_CONTEXT_HELP, &CRerarApp::OnHelpCommand)
ON_COMMAND(ID_HELP, &CRerarApp::OnHelpCommand)
ON_COMMAND(ID_DEFAULT_HELP, &CRerarApp::OnHelpIndexCommand)
END_MESSAGE_MAP()

CRerarApp &theDeck() { return static_cast<CRerarApp &>(*AfxGetApp()); }

// Construction binds the process to the capture component and reads the
// settings; a process that cannot have either ends here, quietly.
CRerarApp::CRerarApp() {
  registerViewerMessages();
  // S_FALSE, for a thread that already has COM, passes this test and still needs its
  // CoUninitialize, hence ComStarted is set for it too.
  if (FAILED(CoInitialize(nullptr)))
    ExitProcess(0);
  ComStarted = true;
  m_bCanChangeAspect = canChangeAspect(Trace);
  Region = QualtabGetCountryCode();
  if (!apBindCapgraph())
    ExitProcess(0);
  m_bCurrentComponent = Capgraph.currentComponent();
  m_bNtscUI = isNtscUI(readLayoutSettings());
  // Needs the component and the NTSC answer from the two lines above, so it stays below them.
  m_bLargeScreen = isLargeScreen(GetSystemMetrics(SM_CYSCREEN), m_bCurrentComponent, m_bNtscUI);
  m_bJapaneseSystem = GetSystemDefaultLangID() == 0x411;
  apReadSettings();
  apRead3DigitRemote();
  m_TapeQueries.apClearByte2TimeCache();
}

// The order matters: the frame goes first, while the capture component its view works with still
// exists, and the component is released before COM is shut down beneath it.
CRerarApp::~CRerarApp() {
  Frame.reset();
  Capgraph.release();
  if (ComStarted)
    CoUninitialize();
}

void CRerarApp::apRead3DigitRemote() {
  m_b3DigitRemote = false;
  m_n3DigitTimer = 0;
  if (QualtabIs3DigitTypeRC() != 1)
    return;
  m_b3DigitRemote = true;
  // A negative answer turns the feature off again and leaves the timer at 0, while 0 itself is
  // accepted: -1 gives false and 0, 3 gives true and 3.
  const QualtabResult Timer = QualtabGet3DigitTypeRCChTimer();
  if (Timer < 0)
    m_b3DigitRemote = false;
  else
    m_n3DigitTimer = Timer;
}

HWND CRerarApp::queryMainWindow() { return m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr; }

// The message goes in as an argument, not as the format, so a percent sign in it is printed and
// not interpreted.
void CRerarApp::queryTrace(const std::string &Message) { apTrace("%s", Message.c_str()); }

void CRerarApp::apReadSettings() {
  readSettings(m_Settings, Region);
  // The sound of TV starts as the user left it.
  m_nTVAudioMode = m_Settings.TVAudioMode;
  Trace.setEnabled(m_Settings.TraceEnabled);
  Trace.setHiddenPath(m_Settings.TraceFilePath);
}

// Uses the same region as the read, so settings go back to where they came from.
void CRerarApp::apWriteSettings() { writeSettings(m_Settings, Region); }

void CRerarApp::apTrace(const char *Format, ...) {
  if (!Trace.enabled())
    return;
  va_list Arguments;
  va_start(Arguments, Format);
  Trace.traceV(Format, Arguments);
  va_end(Arguments);
}

// The trace viewer's dialog comes with the viewer's windows; until then a
// trace goes to its file only.
void CRerarApp::apCreateTraceViewer() { Trace.setViewerSink(nullptr); }

int CRerarApp::apMessageBox(UINT Id, UINT Type) {
  HINSTANCE Resources = m_hResourceLib ? m_hResourceLib : AfxGetResourceHandle();
  // Both buffers start empty, so an id without a string shows an empty text; longer strings are
  // cut to 1023 and 255 characters.
  char Text[1024] = "", Caption[256] = "";
  LoadString(Resources, Id, Text, sizeof Text);
  LoadString(Resources, IdsCaption, Caption, sizeof Caption);
  HWND Owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  m_bMessageBoxBusy = true;
  const int Answer = MessageBox(Owner, Text, Caption, Type);
  m_bMessageBoxBusy = false;
  return Answer;
}

std::string CRerarApp::apLoadText(UINT Id) {
  HINSTANCE Resources = m_hResourceLib ? m_hResourceLib : AfxGetResourceHandle();
  char Text[1024] = "";
  LoadString(Resources, Id, Text, sizeof Text);
  return Text;
}

int CRerarApp::apMessageBoxText(const std::string &Text, UINT Type) {
  const std::string Caption = apLoadText(IdsCaption);
  HWND Owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  m_bMessageBoxBusy = true;
  const int Answer = MessageBox(Owner, Text.c_str(), Caption.c_str(), Type);
  m_bMessageBoxBusy = false;
  return Answer;
}

HICON CRerarApp::apLoadIcon(UINT Id) {
  return LoadIcon(m_hResourceLib ? m_hResourceLib : AfxGetResourceHandle(), MAKEINTRESOURCE(Id));
}

DeckFlags CRerarApp::flags() const {
  DeckFlags F;
  F.CanPreviewWhenRecording = m_bCanPreviewWhenRecording;
  // A recording already running counts as requested, even when m_bRecRequested itself is down.
  F.RecRequested = m_bRecRequested || m_bRecording;
  F.RsvSoon = m_bRsvSoon;
  F.RsvStarting = m_bRsvStarting;
  F.RsvRecording = m_bRsvRecording;
  F.PlaybackDeck = m_Settings.PlaybackDeck;
  return F;
}

bool CRerarApp::apStartSchedmgr() {
  return Capgraph.startSchedmgr([this](UINT Id, UINT Type) { return apMessageBox(Id, Type); });
}

bool CRerarApp::apCheckOlderStatus() {
  DeckFlags F = flags();
  const bool Passed = Capgraph.checkOlderStatus(F, [this](UINT Id, UINT Type) { return apMessageBox(Id, Type); });
  // Only these three go back to the members. RecRequested was merged with m_bRecording in flags(),
  // so copying it back could leave a request set that nobody made.
  m_bRsvSoon = F.RsvSoon;
  m_bRsvStarting = F.RsvStarting;
  m_bRsvRecording = F.RsvRecording;
  return Passed;
}

void CRerarApp::OnAppAbout() {
  CDialog About(IddAbout);
  About.DoModal();
}

// On a playback deck this returns before the database is told or the member changes, so the marked
// menu item stays as it was.
void CRerarApp::setDefaultQuality(int Quality) {
  if (m_Settings.PlaybackDeck)
    return;
  const DWORD Result = KavoSetTapeStandardInfo(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr, DWORD(Quality));
  apTrace("%u = KavoSetTapeStandardInfo(%d)\n", unsigned(Result), Quality);
  m_nDefaultTapeQuality = Quality;
}

void CRerarApp::updateQuality(CCmdUI *pCmdUI, int Quality) {
  pCmdUI->Enable(!m_bRecRequested && !m_Settings.PlaybackDeck);
  // The mark follows the stored quality even while the item is greyed; with 17 stored, only the
  // standard item carries it.
  pCmdUI->SetRadio(m_nDefaultTapeQuality == Quality);
}

void CRerarApp::OnQualityStandard() { setDefaultQuality(17); }
void CRerarApp::OnQualityHigh() { setDefaultQuality(18); }
void CRerarApp::OnUpdateQualityStandard(CCmdUI *pCmdUI) { updateQuality(pCmdUI, 17); }
void CRerarApp::OnUpdateQualityHigh(CCmdUI *pCmdUI) { updateQuality(pCmdUI, 18); }

// Returns the message to send to the main window, or 0 when exit is refused. A request with
// RsvRecording down gives 0; with RsvRecording up it gives WM_CLOSE, or WM_FRAME_EXIT_REQUEST in
// full screen, where the full-screen window has to end before the frame.
UINT CRerarApp::exitAction(bool RecRequested, bool RsvRecording, bool FullScreen) {
  if (RecRequested && !RsvRecording)
    return 0;
  return FullScreen ? WM_FRAME_EXIT_REQUEST : WM_CLOSE;
}

void CRerarApp::OnAppExitCommand() {
  const UINT Action = exitAction(m_bRecRequested, m_bRsvRecording, m_bFullScreen);
  if (!Action) {
    apMessageBox(62027, 0);
    return;
  }
  if (m_pMainWnd)
    m_pMainWnd->SendMessage(Action, 0, 0);
}

// The framework's help commands.
void CRerarApp::OnHelpUsingCommand() { OnHelpUsing(); }
void CRerarApp::OnHelpCommand() { OnHelp(); }
void CRerarApp::OnHelpIndexCommand() { OnHelpIndex(); }

void CRerarApp::OnUpdateAppExit(CCmdUI *pCmdUI) {
  pCmdUI->Enable(exitAction(m_bRecRequested, m_bRsvRecording, m_bFullScreen) != 0);
}

} // namespace tvdeck
