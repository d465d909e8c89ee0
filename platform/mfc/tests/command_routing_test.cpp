// Command routing through a frame made by LoadFrame: view, then frame,
// then application; update handlers deciding what runs; accelerators.
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the handlers below, which append their name as they run, so the contents show both who
// ran and in what order. SetUp empties it for each test.
std::vector<std::string> Log;

// Also handles the view's command, so that a test can see whether the view really comes first: an
// entry "app view" would mean it did not.
class RoutingApp : public CWinApp {
protected:
  afx_msg void OnAppCmd() { Log.push_back("app"); }
  afx_msg void OnViewCmdToo() { Log.push_back("app view"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RoutingApp, CWinApp)
  ON_COMMAND(ID_APP_CMD, &RoutingApp::OnAppCmd)
  ON_COMMAND(ID_VIEW_CMD, &RoutingApp::OnViewCmdToo)
END_MESSAGE_MAP()

class RoutingView : public CWnd {
public:
  // Copied into the item by the update handler, so a test sets it before asking for an update.
  BOOL Checked = FALSE;

protected:
  afx_msg void OnViewCmd() { Log.push_back("view"); }
  afx_msg void OnUpdateViewCmd(CCmdUI *Ui) { Ui->SetCheck(Checked); }
  // The view has no say on the frame's command and lets it through.
  afx_msg void OnUpdateFrameCmd(CCmdUI *Ui) { Ui->ContinueRouting(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RoutingView, CWnd)
  ON_COMMAND(ID_VIEW_CMD, &RoutingView::OnViewCmd)
  ON_UPDATE_COMMAND_UI(ID_VIEW_CMD, &RoutingView::OnUpdateViewCmd)
  ON_UPDATE_COMMAND_UI(ID_FRAME_CMD, &RoutingView::OnUpdateFrameCmd)
END_MESSAGE_MAP()

class RoutingFrame : public CFrameWnd {
public:
  RoutingView View;
  BOOL FrameCmdEnabled = TRUE;

protected:
  afx_msg int OnCreate(LPCREATESTRUCT Create) override {
    // The base does its own creation work first. A -1 from here makes the window's creation fail,
    // and LoadFrame with it.
    if (CFrameWnd::OnCreate(Create) == -1)
      return -1;
    // The id AFX_IDW_PANE_FIRST marks this child as the frame's main pane, which the layout
    // stretches over the free client area; that is why an empty rectangle will do here.
    return View.Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this,
                       AFX_IDW_PANE_FIRST)
               ? 0
               : -1;
  }
  afx_msg void OnFrameCmd() { Log.push_back("frame"); }
  afx_msg void OnUpdateFrameCmd(CCmdUI *Ui) { Ui->Enable(FrameCmdEnabled); }
  // Its update handler disables the command in every case, so this entry in the log means that the
  // check was skipped.
  afx_msg void OnDisabledCmd() { Log.push_back("disabled ran"); }
  afx_msg void OnSysCommand(UINT Id, LPARAM L) {
    Log.push_back("syscommand " + std::to_string(Id));
    // Passes the command on after logging it, so that minimizing and the like still take effect.
    CFrameWnd::OnSysCommand(Id, L);
  }
  afx_msg void OnUpdateDisabledCmd(CCmdUI *Ui) { Ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RoutingFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_FRAME_CMD, &RoutingFrame::OnFrameCmd)
  ON_UPDATE_COMMAND_UI(ID_FRAME_CMD, &RoutingFrame::OnUpdateFrameCmd)
  ON_COMMAND(ID_DISABLED_CMD, &RoutingFrame::OnDisabledCmd)
  ON_UPDATE_COMMAND_UI(ID_DISABLED_CMD, &RoutingFrame::OnUpdateDisabledCmd)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

// Records what update handlers ask of an item.
class RecordingCmdUI : public CCmdUI {
public:
  // -1 means that no one asked, which keeps it apart from FALSE (0) and TRUE (1).
  int Enabled = -1;
  int Checked = -1;
  void Enable(BOOL bOn) override {
    Enabled = bOn;
    // Tells DoUpdate that a handler has decided. Without it, DoUpdate would go on to its default,
    // enabling by whether a command handler exists, and overwrite a handler's FALSE with TRUE.
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int nCheck) override { Checked = nCheck; }
};

class CommandRoutingTest : public ::testing::Test {
protected:
  void SetUp() override {
    Log.clear();
    // Creates the frame and, through OnCreate, its view, so both have windows before a test body
    // starts.
    ASSERT_TRUE(Frame.LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    App.m_pMainWnd = &Frame;
  }
  // Frame is declared after App and so is destroyed before it; the application must not keep a
  // pointer to it meanwhile.
  void TearDown() override { App.m_pMainWnd = nullptr; }

  // A zero high word in wParam and a zero lParam make this look like a menu choice. The send is
  // synchronous, so the log can be checked right after it.
  void command(UINT Id) { Frame.SendMessage(WM_COMMAND, Id, 0); }
  RecordingCmdUI update(UINT Id) {
    RecordingCmdUI Ui;
    Ui.m_nID = Id;
    // TRUE asks for the item to be disabled when no command handler is found for it.
    Ui.DoUpdate(&Frame, TRUE);
    return Ui;
  }
  // A thread's loop as CWinThread runs it, for the messages queued now.
  void pump() {
    MSG Msg;
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      // Accelerators are turned into commands here. A message taken this way must not be
      // dispatched as well, or the key would also reach the focused window.
      if (App.PreTranslateMessage(&Msg))
        continue;
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  }

  // Declared before the frame so that the application object exists first and outlives it.
  RoutingApp App;
  RoutingFrame Frame;
};

TEST_F(CommandRoutingTest, LoadFrameTakesTitleIconMenuAndAcceleratorsFromOneId) {
  HMENU Bar = GetMenu(Frame.m_hWnd);
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(Bar), 1);
  CString Title;
  Frame.GetWindowText(Title);
  EXPECT_EQ(Title, "Main Frame") << "the string's first line";
  EXPECT_NE(Frame.GetIcon(TRUE), nullptr);
  EXPECT_NE(Frame.m_hAccelTable, nullptr);
  EXPECT_EQ(Frame.m_nIDHelp, static_cast<UINT>(IDR_MAINFRAME));
  EXPECT_EQ(Frame.GetActiveView(), &Frame.View);
}

TEST_F(CommandRoutingTest, TheViewFillsTheClientAreaAsTheFrameChangesSize) {
  Frame.MoveWindow(10, 10, 300, 220);
  CRect Client, View;
  Frame.GetClientRect(&Client);
  Frame.View.GetWindowRect(&View);
  // GetWindowRect answers in screen coordinates; the comparison needs them relative to the frame's
  // client area.
  Frame.ScreenToClient(&View);
  EXPECT_EQ(View, Client);
  // Smaller in both directions than before, so a view that could grow but not shrink would fail.
  Frame.MoveWindow(10, 10, 180, 150);
  Frame.GetClientRect(&Client);
  Frame.View.GetWindowRect(&View);
  Frame.ScreenToClient(&View);
  EXPECT_EQ(View, Client);
}

TEST_F(CommandRoutingTest, CommandsGoToTheViewThenTheFrameThenTheApplication) {
  command(ID_VIEW_CMD); // the view's, though the application has one too
  command(ID_FRAME_CMD);
  command(ID_APP_CMD);
  // Leaves no entry: four commands are sent and three are logged.
  command(ID_NO_HANDLER);
  EXPECT_EQ(Log, (std::vector<std::string>{"view", "frame", "app"}));
}

TEST_F(CommandRoutingTest, UpdateHandlersDecideWhatAMenuOrKeyMayRun) {
  Frame.View.Checked = TRUE;
  RecordingCmdUI View = update(ID_VIEW_CMD);
  EXPECT_EQ(View.Checked, 1);
  // The view's update handler sets the check mark alone, so the enabling comes from DoUpdate's
  // default, which finds a command handler.
  EXPECT_EQ(View.Enabled, TRUE) << "a command with a handler stays enabled";
  EXPECT_EQ(update(ID_NO_HANDLER).Enabled, FALSE) << "one without any handler is disabled";
  EXPECT_EQ(update(ID_APP_CMD).Enabled, TRUE) << "the application's handler counts";
  // The view also has an update entry for this command, but it calls ContinueRouting, so the
  // request reaches the frame, whose handler reads this flag.
  Frame.FrameCmdEnabled = FALSE;
  EXPECT_EQ(update(ID_FRAME_CMD).Enabled, FALSE) << "the view let the request go on";

  // A command its update handler disables is not run, however it comes.
  command(ID_DISABLED_CMD);
  command(ID_FRAME_CMD);
  EXPECT_TRUE(Log.empty());
  // The same command runs once its flag is back, which shows that the update handler blocked it
  // and not the routing.
  Frame.FrameCmdEnabled = TRUE;
  command(ID_FRAME_CMD);
  EXPECT_EQ(Log, (std::vector<std::string>{"frame"}));
}

TEST_F(CommandRoutingTest, AcceleratorsOfTheFrameRunTheirCommands) {
  Frame.ShowWindow(SW_SHOW);
  Frame.SetForegroundWindow();
  // Keys go to the focused window. With the focus in the view, the accelerator has to be found in
  // the table of its parent frame.
  Frame.View.SetFocus();
  // Clears out the messages from showing and activating the window before the keys are queued.
  pump();
  // Control stays down across both letters, giving Ctrl+V and then Ctrl+D, and is released last.
  keybd_event(VK_CONTROL, 0, 0, 0);
  keybd_event('V', 0, 0, 0);
  keybd_event('V', 0, KEYEVENTF_KEYUP, 0);
  keybd_event('D', 0, 0, 0); // disabled by its update handler
  keybd_event('D', 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  // The key events have only been queued so far; the commands run in this loop.
  pump();
  EXPECT_EQ(Log, (std::vector<std::string>{"view"}));
}

namespace uit = tavisk::user::testing;

TEST_F(CommandRoutingTest, UpdateHandlersSetTheMenuItemsWhenTheirPopupOpens) {
  Frame.View.Checked = TRUE;
  Frame.FrameCmdEnabled = FALSE;
  HMENU Popup = GetSubMenu(GetMenu(Frame.m_hWnd), 0);
  ASSERT_NE(Popup, nullptr);
  // Opening the popup asks the handlers; a choice of a disabled item fails.
  EXPECT_FALSE(uit::chooseMenu(Frame.m_hWnd, ID_FRAME_CMD));
  EXPECT_EQ(GetMenuState(Popup, ID_VIEW_CMD, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(GetMenuState(Popup, ID_FRAME_CMD, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(Popup, ID_NO_HANDLER, MF_BYCOMMAND) & MF_GRAYED)
      << "no handler anywhere";
  EXPECT_TRUE(GetMenuState(Popup, ID_DISABLED_CMD, MF_BYCOMMAND) & MF_GRAYED);
  // Neither view nor frame handles this one; the application's handler keeps it enabled.
  EXPECT_FALSE(GetMenuState(Popup, ID_APP_CMD, MF_BYCOMMAND) & MF_GRAYED);

  // Both flags are reversed, and the items must follow at the next opening rather than keep the
  // state of the last one.
  Frame.View.Checked = FALSE;
  Frame.FrameCmdEnabled = TRUE;
  // The same helper takes a path of item texts as well as a command id.
  EXPECT_TRUE(uit::chooseMenu(Frame.m_hWnd, "Commands>Frame command"));
  EXPECT_TRUE(uit::chooseMenu(Frame.m_hWnd, ID_VIEW_CMD));
  EXPECT_EQ(GetMenuState(Popup, ID_VIEW_CMD, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_FALSE(GetMenuState(Popup, ID_FRAME_CMD, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(Log, (std::vector<std::string>{"frame", "view"}));
}

TEST_F(CommandRoutingTest, SystemMenuItemsAndPopupChoicesReachTheirHandlers) {
  // System menu items arrive as WM_SYSCOMMAND and not as WM_COMMAND, so this one is logged by
  // OnSysCommand.
  EXPECT_TRUE(uit::chooseMenu(Frame.m_hWnd, SC_MINIMIZE));
  HMENU Context = CreatePopupMenu();
  AppendMenu(Context, MF_STRING, ID_APP_CMD, "&Application command");
  AppendMenu(Context, MF_STRING, ID_VIEW_CMD, "&View command");
  // TrackPopupMenu does not return until the menu closes, so the choice has to be waiting before
  // the call.
  uit::queueMenuChoice(ID_APP_CMD);
  EXPECT_TRUE(TrackPopupMenu(Context, TPM_LEFTALIGN, 20, 20, 0, Frame.m_hWnd, nullptr));
  // Without TPM_RETURNCMD the chosen command is posted to the frame, so it runs only when the
  // queue is emptied.
  pump();
  DestroyMenu(Context);
  EXPECT_EQ(Log, (std::vector<std::string>{"syscommand " + std::to_string(SC_MINIMIZE), "app"}));
}

} // namespace

TEST_F(CommandRoutingTest, ADialogPassesTheCommandsItDoesNotHandleToTheApplication) {
  CDialog Dialog(IDD_DATA);
  ASSERT_TRUE(Dialog.Create(IDD_DATA, &Frame));
  // The parent frame has no handler for this command either, so the entry can come from the
  // application alone.
  Dialog.SendMessage(WM_COMMAND, ID_APP_CMD, 0);
  Dialog.SendMessage(WM_COMMAND, ID_NO_HANDLER, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"app"}));
  RecordingCmdUI Ui;
  Ui.m_nID = ID_APP_CMD;
  Ui.DoUpdate(&Dialog, TRUE);
  EXPECT_EQ(Ui.Enabled, TRUE) << "the application's handler counts";
  // The same object is used again and still holds TRUE, so the FALSE below must come from the
  // second update.
  Ui.m_nID = ID_NO_HANDLER;
  Ui.DoUpdate(&Dialog, TRUE);
  EXPECT_EQ(Ui.Enabled, FALSE);
  // Create makes a modeless dialog, which no modal loop ends, so its window is closed here while
  // the object still exists.
  Dialog.DestroyWindow();
}
