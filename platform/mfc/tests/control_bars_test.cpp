// A frame's status bar and toolbar: laid out along its edges, the status
// bar showing a menu item's prompt, both following the update handlers
// when the program idles, and a toolbar click running its command.
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The commands that ran, in order; emptied in SetUp.
std::vector<std::string> Ran;

class BarsFrame : public CFrameWnd {
public:
  CToolBar Tools;
  CStatusBar Status;
  CWnd View;
  // These three flags feed the update handlers. Changing one does nothing visible until the
  // handlers are asked again, by an idle pass or an opening menu.
  BOOL FrameEnabled = TRUE;
  BOOL ViewChecked = FALSE;
  BOOL Recording = FALSE;
  // The first pane's text after each WM_MENUSELECT.
  std::vector<std::string> Prompts;

protected:
  afx_msg int OnCreate(LPCREATESTRUCT Create) override {
    // The separator makes the first pane the message area, where prompts appear. The second pane
    // takes its text and its update handler from the id ID_INDICATOR_REC.
    static const UINT Indicators[] = {ID_SEPARATOR, ID_INDICATOR_REC};
    // The order relies on short-circuiting: a bar must have its window before its buttons or panes
    // are loaded, and the first failure ends the frame's creation with -1.
    if (CFrameWnd::OnCreate(Create) == -1 || !Tools.Create(this) || !Tools.LoadToolBar(IDR_TOOLS) ||
        !Status.Create(this) || !Status.SetIndicators(Indicators, 2))
      return -1;
    return View.Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST)
               ? 0
               : -1;
  }
  BOOL OnWndMsg(UINT Message, WPARAM W, LPARAM L, LRESULT *Result) override {
    // The base goes first because it is what changes the pane's text; reading before it would
    // record the previous prompt. Recording is needed since the prompts are replaced again before
    // a menu choice returns.
    const BOOL Done = CFrameWnd::OnWndMsg(Message, W, L, Result);
    if (Message == WM_MENUSELECT)
      Prompts.push_back(std::string(Status.GetPaneText(0)));
    return Done;
  }
  afx_msg void OnViewCmd() { Ran.push_back("view"); }
  afx_msg void OnUpdateViewCmd(CCmdUI *Ui) { Ui->SetCheck(ViewChecked); }
  afx_msg void OnFrameCmd() { Ran.push_back("frame"); }
  afx_msg void OnUpdateFrameCmd(CCmdUI *Ui) { Ui->Enable(FrameEnabled); }
  afx_msg void OnUpdateRec(CCmdUI *Ui) { Ui->Enable(Recording); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BarsFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_VIEW_CMD, &BarsFrame::OnViewCmd)
  ON_UPDATE_COMMAND_UI(ID_VIEW_CMD, &BarsFrame::OnUpdateViewCmd)
  ON_COMMAND(ID_FRAME_CMD, &BarsFrame::OnFrameCmd)
  ON_UPDATE_COMMAND_UI(ID_FRAME_CMD, &BarsFrame::OnUpdateFrameCmd)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_REC, &BarsFrame::OnUpdateRec)
END_MESSAGE_MAP()

class ControlBarsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Ran.clear();
    ASSERT_TRUE(Frame.LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    // OnIdle reaches the bars through the main window, so the idle tests depend on this.
    App.m_pMainWnd = &Frame;
    Frame.ShowWindow(SW_SHOW);
    Frame.MoveWindow(0, 0, 400, 300);
  }
  // The frame is destroyed before the application object, so the pointer is dropped first.
  void TearDown() override { App.m_pMainWnd = nullptr; }

  // The window's rectangle in the parent's client coordinates, so that places of different bars
  // can be compared.
  static CRect placeOf(CWnd &Window, CWnd &Parent) {
    CRect R;
    Window.GetWindowRect(&R);
    Parent.ScreenToClient(&R);
    return R;
  }
  // Asks the control itself by command id, so the tests see the button's real state and not the
  // wrapper's view of it.
  bool buttonEnabled(UINT Id) { return Frame.Tools.SendMessage(TB_ISBUTTONENABLED, Id, 0) != 0; }
  bool buttonChecked(UINT Id) { return Frame.Tools.SendMessage(TB_ISBUTTONCHECKED, Id, 0) != 0; }
  std::string shownText(int Pane) {
    char Text[128] = {};
    // SB_GETTEXT is given no buffer size, so a pane's text must fit in 127 characters and the
    // terminator.
    Frame.Status.SendMessage(SB_GETTEXT, static_cast<WPARAM>(Pane), reinterpret_cast<LPARAM>(Text));
    return Text;
  }
  void pump() {
    MSG Msg;
    // Runs until the queue is empty. There is no PreTranslateMessage here, so accelerators do not
    // work through this loop.
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  }

  CWinApp App;
  BarsFrame Frame;
};

TEST_F(ControlBarsTest, TheBarsTakeTheEdgesAndTheViewWhatIsLeft) {
  // A second, smaller size shows that the bars follow the frame and do not just start out right.
  for (const CSize Size : {CSize(400, 300), CSize(260, 200)}) {
    Frame.MoveWindow(0, 0, Size.cx, Size.cy);
    CRect Client;
    Frame.GetClientRect(&Client);
    const CRect Tools = placeOf(Frame.Tools, Frame), Status = placeOf(Frame.Status, Frame),
                View = placeOf(Frame.View, Frame);
    EXPECT_EQ(Tools.top, 0);
    EXPECT_EQ(Tools.Width(), Client.Width());
    EXPECT_GT(Tools.Height(), 16) << "as high as its buttons";
    EXPECT_EQ(Status.bottom, Client.bottom);
    EXPECT_EQ(Status.Width(), Client.Width());
    EXPECT_GT(Status.Height(), 10);
    // Exact equality rules out both a gap and an overlap between the view and the bars.
    EXPECT_EQ(View, CRect(0, Tools.bottom, Client.right, Status.top));
  }
  // A hidden bar gives its place back.
  Frame.Status.ShowWindow(SW_HIDE);
  // Asks for a new layout outright, so the check below does not depend on hiding the bar to cause
  // one.
  Frame.RecalcLayout();
  CRect Client;
  Frame.GetClientRect(&Client);
  EXPECT_EQ(placeOf(Frame.View, Frame).bottom, Client.bottom);
}

TEST_F(ControlBarsTest, TheStatusBarShowsTheSelectedItemsPrompt) {
  // Choosing an item passes through the menu, so the frame gets a WM_MENUSELECT for the selection
  // and another when the menu closes.
  ASSERT_TRUE(tavisk::user::testing::chooseMenu(Frame.m_hWnd, ID_VIEW_CMD));
  ASSERT_FALSE(Frame.Prompts.empty());
  EXPECT_NE(std::find(Frame.Prompts.begin(), Frame.Prompts.end(), "Runs the view's command"),
            Frame.Prompts.end())
      << "the first line of the item's string";
  EXPECT_EQ(Frame.Prompts.back(), "Ready") << "the idle message once the menu closed";
  EXPECT_EQ(shownText(0), "Ready");
  EXPECT_EQ(Ran, (std::vector<std::string>{"view"}));

  // Items without a string, popups and separators show nothing.
  Frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_NO_HANDLER, MF_STRING), reinterpret_cast<LPARAM>(GetMenu(Frame.m_hWnd)));
  EXPECT_EQ(shownText(0), "");
  // With MF_POPUP the low word is the popup's position and not a command id, so no string may be
  // looked up for it.
  Frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(GetMenu(Frame.m_hWnd)));
  EXPECT_EQ(shownText(0), "");
  Frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FRAME_CMD, MF_STRING), reinterpret_cast<LPARAM>(GetMenu(Frame.m_hWnd)));
  EXPECT_EQ(shownText(0), "Runs the frame's command");
  // Flags of 0xFFFF with a null menu handle are the signal that the menu has closed, which brings
  // the idle message back.
  Frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(shownText(0), "Ready");
}

TEST_F(ControlBarsTest, AButtonsTipIsTheSecondLineOfItsCommandsString) {
  // Sends the frame the request a tooltip would send. The text pointer starts null, so "<null>"
  // would mean that nobody answered, as distinct from an empty tip.
  auto tipOf = [&](UINT Id) {
    NMTTDISPINFOA Info{};
    Info.hdr.hwndFrom = Frame.Tools.m_hWnd;
    Info.hdr.idFrom = Id;
    Info.hdr.code = TTN_GETDISPINFOA;
    Frame.SendMessage(WM_NOTIFY, Id, reinterpret_cast<LPARAM>(&Info));
    return std::string(Info.lpszText ? Info.lpszText : "<null>");
  };
  // The command's string holds the prompt and the tip on separate lines: "Runs the view's
  // command", then "View command".
  EXPECT_EQ(tipOf(ID_VIEW_CMD), "View command");
  EXPECT_EQ(tipOf(ID_FRAME_CMD), "Frame command");
  EXPECT_EQ(tipOf(ID_NO_HANDLER), "") << "no string, no tip";
}

TEST_F(ControlBarsTest, BarsFollowTheUpdateHandlersWhenTheProgramIdles) {
  ASSERT_EQ(Frame.Tools.GetCount(), 4);
  // A separator takes an index like a button does, which puts the frame's command at 2.
  EXPECT_EQ(Frame.Tools.GetItemID(1), static_cast<UINT>(ID_SEPARATOR));
  EXPECT_EQ(Frame.Tools.CommandToIndex(ID_FRAME_CMD), 2);

  Frame.FrameEnabled = FALSE;
  Frame.ViewChecked = TRUE;
  // Called directly in place of a running message loop; count 0 is the first idle pass, in which
  // the bars are updated.
  App.OnIdle(0);
  EXPECT_FALSE(buttonEnabled(ID_FRAME_CMD));
  EXPECT_TRUE(buttonChecked(ID_VIEW_CMD));
  // Its handler sets the check alone, so the button stays enabled because a command handler
  // exists.
  EXPECT_TRUE(buttonEnabled(ID_VIEW_CMD));
  EXPECT_FALSE(buttonEnabled(ID_NO_HANDLER)) << "no handler anywhere";
  EXPECT_TRUE(Frame.Tools.GetButtonStyle(2) & TBBS_DISABLED);
  EXPECT_EQ(shownText(1), "") << "the indicator's handler disabled it";

  Frame.FrameEnabled = TRUE;
  Frame.ViewChecked = FALSE;
  // Enabling the indicator is what makes its text appear; the pane itself is there throughout.
  Frame.Recording = TRUE;
  App.OnIdle(0);
  EXPECT_TRUE(buttonEnabled(ID_FRAME_CMD));
  EXPECT_FALSE(buttonChecked(ID_VIEW_CMD));
  EXPECT_EQ(shownText(1), "REC");
  EXPECT_EQ(Frame.Status.CommandToIndex(ID_INDICATOR_REC), 1);
}

TEST_F(ControlBarsTest, AToolbarClickRunsItsCommandUnlessDisabled) {
  Frame.SetForegroundWindow();
  pump();
  auto clickButton = [&](UINT Id) {
    CRect Button;
    // GetItemRect wants an index, so the command id is converted first.
    Frame.Tools.GetItemRect(Frame.Tools.CommandToIndex(Id), &Button);
    ASSERT_TRUE(tavisk::testing::ui::click(Frame.Tools.m_hWnd, Button.CenterPoint()));
    // Lets the queued messages of the click run, so that the command has been logged when the
    // lambda returns.
    pump();
  };
  Frame.FrameEnabled = FALSE;
  // Carries the flag to the button; without this pass the click would meet the button's earlier
  // state.
  App.OnIdle(0);
  clickButton(ID_FRAME_CMD);
  EXPECT_TRUE(Ran.empty());
  Frame.FrameEnabled = TRUE;
  App.OnIdle(0);
  clickButton(ID_FRAME_CMD);
  clickButton(ID_VIEW_CMD);
  EXPECT_EQ(Ran, (std::vector<std::string>{"frame", "view"}));
}

} // namespace
