// Message maps: typed handlers, ranges, registered messages, notifications,
// _EX handlers that decline, base-class chaining and the default handling
// of what no entry takes.
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends messages straight to a window and reads from a log of strings which handler the message
// maps chose. BaseWnd and DerivedWnd write to the same Log, so it shows both the class that
// answered and the order. SendMessage returns only after the handling is done, so the tests can
// compare at once. The later tests turn to the binding between window handles and objects: one
// permanent object at a time, with temporary ones for other handles.
const UINT WM_TEST_PRIVATE = WM_APP + 7;
// The number is assigned by the system at run time, so it is held in a variable and mapped with
// ON_REGISTERED_MESSAGE instead of ON_MESSAGE.
const UINT WM_TEST_REGISTERED = RegisterWindowMessage("Tavisk mfc test message");

// The leading fields every notification carries.
struct TestNotify {
  // Same fields in the same order as NMHDR, because OnItemNotify receives an NMHDR pointer and
  // casts it back to this type.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

class BaseWnd : public CWnd {
public:
  std::vector<std::string> Log;

protected:
  afx_msg void OnSize(UINT nType, int cx, int cy) {
    Log.push_back("base size " + std::to_string(nType) + " " + std::to_string(cx) + "x" +
                  std::to_string(cy));
  }
  afx_msg void OnBaseCommand() { Log.push_back("base command"); }
  afx_msg void OnShared() { Log.push_back("base shared"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
  ON_WM_SIZE()
  ON_COMMAND(200, &BaseWnd::OnBaseCommand)
  ON_COMMAND(201, &BaseWnd::OnShared)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
public:
  // When TRUE, OnMaybe returns FALSE and the command goes on to the next matching entry.
  BOOL DeclineEx = FALSE;

protected:
  afx_msg int OnCreate(LPCREATESTRUCT Create) override {
    Log.push_back(std::string("create ") + Create->lpszName);
    // The base result is passed on because -1 from WM_CREATE would stop the window from being
    // created.
    return BaseWnd::OnCreate(Create);
  }
  afx_msg void OnTimer(UINT_PTR Id) override { Log.push_back("timer " + std::to_string(Id)); }
  // Not an override: the base function of this name is not virtual, and the choice between them is
  // made by the maps' entries for 201.
  afx_msg void OnShared() { Log.push_back("derived shared"); }
  afx_msg void OnRange(UINT Id) { Log.push_back("range " + std::to_string(Id)); }
  afx_msg BOOL OnMaybe(UINT Id) {
    Log.push_back("maybe " + std::to_string(Id));
    return !DeclineEx;
  }
  afx_msg void OnFallback() { Log.push_back("fallback"); }
  afx_msg void OnClicked() { Log.push_back("clicked"); }
  afx_msg void OnListChange() { Log.push_back("list change"); }
  afx_msg LRESULT OnPrivate(WPARAM W, LPARAM L) {
    Log.push_back("private " + std::to_string(W) + " " + std::to_string(L));
    return 77;
  }
  afx_msg LRESULT OnRegistered(WPARAM W, LPARAM) {
    Log.push_back("registered " + std::to_string(W));
    return 5;
  }
  afx_msg void OnItemNotify(NMHDR *Header, LRESULT *Result) {
    Log.push_back("notify " + std::to_string(reinterpret_cast<TestNotify *>(Header)->idFrom));
    *Result = 42;
  }
  afx_msg BOOL OnQueryEndSession() {
    Log.push_back("query end");
    return FALSE;
  }
  afx_msg UINT OnPowerBroadcast(UINT Event, LPARAM) {
    Log.push_back("power " + std::to_string(Event));
    return 0x424D5144; // refuse
  }
  afx_msg void OnSysCommand(UINT Id, LPARAM) { Log.push_back("syscommand " + std::to_string(Id)); }
  afx_msg void OnLButtonUp(UINT, CPoint Point) {
    Log.push_back("lbuttonup " + std::to_string(Point.x) + "," + std::to_string(Point.y));
  }
  DECLARE_MESSAGE_MAP()
};

// Entries are tried from the top, and the base map follows when none takes the message. For 400
// the _EX entry must stand before the plain one, which would otherwise take the command without
// OnMaybe being asked.
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_COMMAND(201, &DerivedWnd::OnShared)
  ON_COMMAND_RANGE(300, 309, &DerivedWnd::OnRange)
  ON_COMMAND_EX(400, &DerivedWnd::OnMaybe)
  ON_COMMAND(400, &DerivedWnd::OnFallback)
  ON_BN_CLICKED(500, &DerivedWnd::OnClicked)
  ON_LBN_SELCHANGE(501, &DerivedWnd::OnListChange)
  ON_MESSAGE(WM_TEST_PRIVATE, &DerivedWnd::OnPrivate)
  ON_REGISTERED_MESSAGE(WM_TEST_REGISTERED, &DerivedWnd::OnRegistered)
  ON_NOTIFY(0xFFFFFFFEu, 600, &DerivedWnd::OnItemNotify)
  ON_WM_QUERYENDSESSION()
  ON_WM_POWERBROADCAST()
  ON_WM_SYSCOMMAND()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Window.CreateEx(0, nullptr, "mapped", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr));
    // Creating the window already logs at least "create mapped"; clearing leaves only what the
    // test itself causes.
    Window.Log.clear();
  }
  // Packs a WM_COMMAND the way the system does: id in the low word, notification code in the high
  // word, control handle in lParam. The defaults, code 0 and no control, describe a menu command.
  LRESULT command(UINT Id, UINT Code = 0, HWND Control = nullptr) {
    return Window.SendMessage(WM_COMMAND, MAKEWPARAM(Id, Code), reinterpret_cast<LPARAM>(Control));
  }
  DerivedWnd Window;
};

TEST(MessageMapCreateTest, CreationMessagesReachTheMapOfTheDerivedClass) {
  DerivedWnd Window;
  ASSERT_TRUE(Window.CreateEx(0, nullptr, "first", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // Checked first because front() on an empty vector is undefined.
  ASSERT_FALSE(Window.Log.empty());
  // Only the first entry is compared, as later creation messages may log too.
  EXPECT_EQ(Window.Log.front(), "create first");
}

TEST_F(MessageMapTest, WindowMessagesReachTheirTypedHandlers) {
  struct Case {
    UINT Message;
    WPARAM W;
    LPARAM L;
    LRESULT Result;
    const char *Logged;
  };
  // Logged numbers are decimal, so 0xF060 appears as 61536. MAKELPARAM stores -5 as the word
  // 0xFFFB, and the handler sees -5 again only if that word is sign-extended.
  const Case Cases[] = {
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 45), 0, "base size 0 120x45"},
      {WM_TEST_PRIVATE, 3, 9, 77, "private 3 9"},
      {WM_TEST_REGISTERED, 11, 0, 5, "registered 11"},
      {WM_QUERYENDSESSION, 0, 0, FALSE, "query end"},
      {WM_POWERBROADCAST, 0, 0, 0x424D5144, "power 0"},
      {WM_SYSCOMMAND, 0xF060, 0, 0, "syscommand 61536"},
      // Mouse coordinates are signed.
      {WM_LBUTTONUP, 0, MAKELPARAM(-5, 7), 0, "lbuttonup -5,7"},
  };
  for (const Case &C : Cases) {
    Window.Log.clear();
    EXPECT_EQ(Window.SendMessage(C.Message, C.W, C.L), C.Result) << C.Logged;
    // Exactly one entry shows that no second handler ran, and it makes the index below valid.
    ASSERT_EQ(Window.Log.size(), 1u) << C.Logged;
    EXPECT_EQ(Window.Log[0], C.Logged);
  }
}

TEST_F(MessageMapTest, CommandsFindTheMostDerivedEntryThenTheBase) {
  command(200);
  // Both maps have an entry for 201; only the derived one runs, since a plain command entry ends
  // the search.
  command(201);
  command(305);
  command(310); // outside the range: nobody
  // The window's own handle serves as the control: a handle that is not null marks the message as
  // a control's notification.
  command(500, BN_CLICKED, Window.m_hWnd);
  command(500, BN_DOUBLECLICKED, Window.m_hWnd); // another code: nobody
  command(501, LBN_SELCHANGE, Window.m_hWnd);
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"base command", "derived shared", "range 305",
                                                  "clicked", "list change"}));
}

TEST_F(MessageMapTest, AnExHandlerThatDeclinesPassesTheCommandOn) {
  command(400);
  Window.DeclineEx = TRUE;
  command(400);
  // The first command stops at OnMaybe. The second is declined there and reaches OnFallback, which
  // accounts for the last two entries.
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"maybe 400", "maybe 400", "fallback"}));
}

TEST_F(MessageMapTest, NotificationsCarryTheirResult) {
  // Id and code both have to match the ON_NOTIFY entry; the 42 comes back through the handler's
  // Result pointer.
  TestNotify Header{Window.m_hWnd, 600, 0xFFFFFFFEu};
  EXPECT_EQ(Window.SendMessage(WM_NOTIFY, 600, reinterpret_cast<LPARAM>(&Header)), 42);
  Header.code = 0xFFFFFFFDu; // another code: the default answer
  EXPECT_EQ(Window.SendMessage(WM_NOTIFY, 600, reinterpret_cast<LPARAM>(&Header)), 0);
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"notify 600"}));
}

TEST_F(MessageMapTest, UnmappedMessagesGetTheDefaultHandling) {
  // No entry maps WM_SETTEXT, so the default procedure stores the title, and reading it back
  // proves that it ran.
  Window.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed"));
  CString Title;
  Window.GetWindowText(Title);
  EXPECT_EQ(Title, "renamed");
  EXPECT_TRUE(Window.Log.empty());
}

// A control made by Create is bound to its object, and the control's own
// procedure still does the work the object leaves to it.
class CountingButton : public CButton {
public:
  int Clicks = 0;

protected:
  afx_msg void OnLButtonUp(UINT Flags, CPoint Point) {
    ++Clicks;
    // Hands the message on to the button's own procedure, which would not see the release without
    // this call.
    CButton::OnLButtonUp(Flags, Point);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingButton, CButton)
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

TEST_F(MessageMapTest, ControlsAreSubclassedAndKeepTheirBehaviour) {
  CountingButton Button;
  ASSERT_TRUE(Button.Create("Check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 60, 20), &Window, 700));
  EXPECT_EQ(CWnd::FromHandlePermanent(Button.m_hWnd), &Button);
  Button.SetCheck(BST_CHECKED);
  EXPECT_EQ(Button.GetCheck(), BST_CHECKED);
  // A release without a press is counted by the handler but does not toggle the box, so the check
  // is still set at the end of the test.
  Button.SendMessage(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(Button.Clicks, 1);
  // Gives back the bound object itself, not a temporary wrapper.
  EXPECT_EQ(Window.GetDlgItem(700), &Button);

  // A second object takes over the same control's messages only after the
  // first let go.
  CButton Other;
  // Fails while Button is still bound to the handle.
  EXPECT_FALSE(Other.SubclassDlgItem(700, &Window));
  // Releases the handle without destroying the control, which goes back to its own procedure.
  const HWND Handle = Button.UnsubclassWindow();
  EXPECT_TRUE(Other.SubclassDlgItem(700, &Window));
  EXPECT_EQ(Other.m_hWnd, Handle);
  // The check state lives in the control's window, so it survives the change of objects.
  EXPECT_EQ(Other.GetCheck(), BST_CHECKED);
}

TEST_F(MessageMapTest, TemporaryAndAttachedObjectsNeverDestroyTheWindow) {
  // Created by the plain API, so no object is bound to it. For a child window the menu argument
  // carries the control id, here 800.
  HWND Plain = CreateWindowEx(0, "Static", "plain", WS_CHILD, 0, 0, 10, 10, Window.m_hWnd,
                              reinterpret_cast<HMENU>(800), nullptr, nullptr);
  ASSERT_NE(Plain, nullptr);
  CWnd *Temp = CWnd::FromHandle(Plain);
  ASSERT_NE(Temp, nullptr);
  EXPECT_EQ(Temp, CWnd::FromHandle(Plain)) << "one temporary per handle";
  EXPECT_EQ(CWnd::FromHandlePermanent(Plain), nullptr);
  EXPECT_EQ(Temp->GetDlgCtrlID(), 800);
  // Deletes the object Temp points to, so Temp is not used after this; the window itself stays.
  AfxDeleteTempObjects();
  EXPECT_TRUE(IsWindow(Plain));
  {
    CWnd Attached;
    ASSERT_TRUE(Attached.Attach(Plain));
    CString Text;
    Attached.GetWindowText(Text);
    EXPECT_EQ(Text, "plain");
  }
  EXPECT_TRUE(IsWindow(Plain)) << "an attached object leaves its window alone";
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

} // namespace
