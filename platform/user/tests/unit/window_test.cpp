// Windows and classes within one process: creation and destruction messages,
// class errors, text, properties, window data, finding and enumerating.
#include "support/fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Every message a LogProc window receives, as "name:window-label".
std::vector<std::string> Log;
// Titles by handle, added at WM_NCCREATE and kept after a window is gone, so that its destruction
// messages can still be named.
std::vector<std::pair<HWND, std::string>> Labels;
LRESULT CreateAnswer = 0;    // what WM_CREATE returns
BOOL NcCreateAnswer = TRUE;  // what WM_NCCREATE returns
// A copy of the latest creation data, since the original lasts only for the message. Each new
// window overwrites it, and its string pointers must not be followed later.
CREATESTRUCT SeenCreate{};

std::string label(HWND W) {
  for (auto &[Handle, Name] : Labels)
    if (Handle == W)
      return Name;
  return "?";
}

LRESULT CALLBACK logProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_NCCREATE: {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(Lp);
    // WM_NCCREATE is the first message logged for a window, so the label has to be stored before
    // label() is called. A null title becomes an empty label.
    Labels.emplace_back(W, Create->lpszName ? Create->lpszName : "");
    Log.push_back("nccreate:" + label(W));
    SeenCreate = *Create;
    return NcCreateAnswer;
  }
  case WM_CREATE:
    Log.push_back("create:" + label(W));
    return CreateAnswer;
  case WM_DESTROY:
    // The window still exists, and so do its children.
    Log.push_back(std::string("destroy:") + label(W) + (IsWindow(W) ? "" : "(gone)"));
    return 0;
  case WM_NCDESTROY:
    Log.push_back("ncdestroy:" + label(W));
    return 0;
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Log.clear();
    Labels.clear();
    CreateAnswer = 0;
    NcCreateAnswer = TRUE;
    // The class outlives each test, so a second registration would fail the assertion below. The
    // flag limits it to the first test in the process.
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = logProc;
      Class.lpszClassName = "LogWindow";
      // The window data test reads and writes at offsets up to the end of these 16 bytes.
      Class.cbWndExtra = 16;
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
  }
  // For a child the menu argument carries its control id, hence the cast of Id; for other windows
  // the default 0 means no menu. The fixed size and the 0x1234 parameter are what the creation
  // test looks for in SeenCreate.
  HWND make(const char *Title, HWND Parent = nullptr, DWORD Style = WS_OVERLAPPEDWINDOW,
            int Id = 0) {
    return CreateWindowEx(0, "LogWindow", Title, Style, 1, 2, 30, 40, Parent,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(Id)), nullptr,
                          reinterpret_cast<void *>(0x1234));
  }
};

TEST_F(WindowTest, CreationAndDestructionMessagesComeInOrderAndTakeChildrenAlong) {
  HWND Parent = make("parent");
  ASSERT_TRUE(Parent);
  EXPECT_EQ(SeenCreate.lpCreateParams, reinterpret_cast<void *>(0x1234));
  EXPECT_EQ(SeenCreate.style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(SeenCreate.cx, 30);
  HWND Child = make("child", Parent, WS_CHILD | WS_VISIBLE, 7);
  HWND Grandchild = make("grandchild", Child, WS_CHILD, 8);
  ASSERT_TRUE(Child && Grandchild);
  // SeenCreate now describes the grandchild, the last window made, so its parent is Child.
  EXPECT_EQ(SeenCreate.hwndParent, Child);
  EXPECT_EQ(GetParent(Child), Parent);
  EXPECT_TRUE(IsChild(Parent, Grandchild));
  EXPECT_EQ(GetDlgCtrlID(Child), 7);

  // Drops the creation messages so that the comparison below covers destruction alone.
  Log.clear();
  ASSERT_TRUE(DestroyWindow(Parent));
  // WM_DESTROY runs from the parent down, while children still exist, and WM_NCDESTROY runs back
  // up, so a parent is the last to go.
  std::vector<std::string> Expected = {
      "destroy:parent",        "destroy:child", "destroy:grandchild", "ncdestroy:grandchild",
      "ncdestroy:child",       "ncdestroy:parent"};
  EXPECT_EQ(Log, Expected);
  for (HWND W : {Parent, Child, Grandchild})
    EXPECT_FALSE(IsWindow(W));
  // Clears the error first, so that a code left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(Parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, RefusedCreationLeavesNoWindow) {
  struct Case {
    BOOL NcCreate;
    LRESULT Create;
    std::vector<std::string> Expected;
  };
  // A FALSE from WM_NCCREATE stops creation before WM_CREATE is sent; a -1 from WM_CREATE stops it
  // one step later. Both ways the window still gets its two destruction messages, which lets a
  // procedure free what it had set up.
  const Case Cases[] = {
      {FALSE, 0, {"nccreate:x", "destroy:x", "ncdestroy:x"}},
      {TRUE, -1, {"nccreate:x", "create:x", "destroy:x", "ncdestroy:x"}},
  };
  for (const Case &C : Cases) {
    Log.clear();
    // The answers stay changed after the loop; SetUp restores them for the next test.
    NcCreateAnswer = C.NcCreate;
    CreateAnswer = C.Create;
    EXPECT_EQ(make("x"), nullptr);
    EXPECT_EQ(Log, C.Expected);
    EXPECT_EQ(FindWindow("LogWindow", "x"), nullptr);
  }
}

TEST_F(WindowTest, ClassAndCreationErrors) {
  WNDCLASS Class{};
  Class.lpfnWndProc = logProc;
  Class.lpszClassName = "logwindow"; // names compare without case
  SetLastError(0);
  EXPECT_EQ(RegisterClass(&Class), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

  // A pure child style needs a parent, and null is none.
  EXPECT_EQ(make("orphan", nullptr, WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  // With the pop-up style too it is a top-level pop-up.
  HWND Popup = make("pop-up", nullptr, WS_POPUP | WS_CHILD);
  ASSERT_NE(Popup, nullptr);
  // WS_POPUP outweighs WS_CHILD here, and with no owner given there is nothing for GetParent to
  // return.
  EXPECT_EQ(GetParent(Popup), nullptr);
  DestroyWindow(Popup);

  EXPECT_EQ(make("bad parent", reinterpret_cast<HWND>(0x7777), WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  WNDCLASSEX Ex{};
  // The size field must match the structure exactly; one byte less is refused, and the same
  // structure then registers once the size is right.
  Ex.cbSize = sizeof Ex - 1;
  Ex.lpfnWndProc = logProc;
  Ex.lpszClassName = "ExClass";
  EXPECT_EQ(RegisterClassEx(&Ex), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  Ex.cbSize = sizeof Ex;
  EXPECT_NE(RegisterClassEx(&Ex), 0);
  WNDCLASS Info{};
  EXPECT_TRUE(GetClassInfo(nullptr, "exclass", &Info));
  EXPECT_EQ(Info.lpfnWndProc, logProc);

  Class.lpszClassName = "Temporary";
  ATOM Atom = RegisterClass(&Class);
  // Atoms for names start at 0xC000, so this also rules out the 0 of a failed registration.
  ASSERT_GE(Atom, 0xC000);
  // MAKEINTATOM passes the atom in place of a name pointer, and the class is found by number.
  HWND W = CreateWindow(MAKEINTATOM(Atom), "by atom", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                        nullptr);
  ASSERT_TRUE(W);
  char Name[64];
  // The result counts the characters copied without the terminator, nine for "Temporary".
  EXPECT_EQ(GetClassName(W, Name, sizeof Name), 9);
  EXPECT_STREQ(Name, "Temporary");
  // A class cannot be removed while a window of it exists. Once that window is destroyed removal
  // works, in other letter case too, and a further try finds no class.
  EXPECT_FALSE(UnregisterClass("Temporary", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(W);
  EXPECT_TRUE(UnregisterClass("TEMPORARY", nullptr));
  EXPECT_FALSE(UnregisterClass("Temporary", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, TextIsCutToTheBufferWithoutSplittingACharacter) {
  HWND W = make("start");
  ASSERT_TRUE(W);
  // "ab" then "é" (2 bytes) then "z".
  ASSERT_TRUE(SetWindowText(W, "ab\xC3\xA9z"));
  // The length is in bytes: 2 + 2 + 1 = 5.
  EXPECT_EQ(GetWindowTextLength(W), 5);
  struct Case {
    int Size;
    const char *Expected;
  };
  // A cut never ends inside "é".
  const Case Cases[] = {{1, ""}, {3, "ab"}, {4, "ab"}, {5, "ab\xC3\xA9"}, {64, "ab\xC3\xA9z"}};
  // The size includes the terminator. A size of 4 leaves 3 bytes, which would end halfway through
  // the two-byte character, so the text stops at "ab"; a size of 5 leaves 4 and the character fits
  // whole.
  for (const Case &C : Cases) {
    char Buffer[64];
    // Filled with a visible letter so that the comparison can match only if the call wrote the
    // terminator itself.
    std::memset(Buffer, 'X', sizeof Buffer);
    int N = GetWindowText(W, Buffer, C.Size);
    EXPECT_EQ(N, static_cast<int>(std::strlen(C.Expected))) << C.Size;
    EXPECT_STREQ(Buffer, C.Expected) << C.Size;
  }
  // Five bytes hold four letters and the terminator.
  char Name[5];
  EXPECT_EQ(GetClassName(W, Name, sizeof Name), 4);
  EXPECT_STREQ(Name, "LogW");
  // WM_CLOSE through DefWindowProc destroys the window.
  SendMessage(W, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(W));
  EXPECT_EQ(GetWindowTextLength(W), 0);
}

TEST_F(WindowTest, PropertiesBelongToTheWindowAndIgnoreCase) {
  HWND A = make("a");
  HWND B = make("b");
  ASSERT_TRUE(SetProp(A, "Vidmora 1.0", reinterpret_cast<HANDLE>(1)));
  ASSERT_TRUE(SetProp(B, "Vidmora 1.0", reinterpret_cast<HANDLE>(2)));
  // The same name on two windows holds two separate values, and lookups match in any letter case.
  EXPECT_EQ(GetProp(A, "VIDMORA 1.0"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetProp(B, "vidmora 1.0"), reinterpret_cast<HANDLE>(2));
  EXPECT_EQ(GetProp(A, "Other"), nullptr);
  // Replacing keeps one entry.
  ASSERT_TRUE(SetProp(A, "vidmora 1.0", reinterpret_cast<HANDLE>(3)));
  // Returns the value it removes. The null from the next lookup shows that the earlier SetProp
  // replaced the entry and did not add a second one beside it.
  EXPECT_EQ(RemoveProp(A, "Vidmora 1.0"), reinterpret_cast<HANDLE>(3));
  EXPECT_EQ(GetProp(A, "Vidmora 1.0"), nullptr);
  EXPECT_EQ(RemoveProp(A, "Vidmora 1.0"), nullptr);
  // A registered name and its atom are one property.
  UINT Atom = RegisterWindowMessage("AtomProperty");
  // A registered message number comes from the same table as atoms, so it can stand for the
  // property's name.
  ASSERT_TRUE(SetProp(A, MAKEINTATOM(Atom), reinterpret_cast<HANDLE>(9)));
  EXPECT_EQ(GetProp(A, "atomproperty"), reinterpret_cast<HANDLE>(9));
  // A destroyed window has no properties, and its handle takes none.
  DestroyWindow(B);
  EXPECT_EQ(GetProp(B, "Vidmora 1.0"), nullptr);
  SetLastError(0);
  EXPECT_FALSE(SetProp(B, "Vidmora 1.0", reinterpret_cast<HANDLE>(1)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(A);
}

LRESULT CALLBACK countingSubclass(HWND W, UINT Message, WPARAM Wp, LPARAM Lp);
// The procedure that was in place before subclassing, taken from SetWindowLongPtr;
// countingSubclass hands messages on to it.
WNDPROC Previous = nullptr;
int SubclassCalls = 0;

// Answers WM_USER itself, neither counted nor passed on, so 5 gives 1005. Every other message is
// counted and forwarded, which keeps the window working as before.
LRESULT CALLBACK countingSubclass(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_USER)
    return 1000 + static_cast<LRESULT>(Wp);
  ++SubclassCalls;
  return CallWindowProc(Previous, W, Message, Wp, Lp);
}

TEST_F(WindowTest, WindowDataAndSubclassing) {
  HWND W = make("data", nullptr, WS_POPUP);
  ASSERT_TRUE(W);
  EXPECT_EQ(GetWindowLong(W, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  // The value needs more than 32 bits, so it comes back whole only through the pointer-sized
  // calls. The 0 returned is the previous content.
  EXPECT_EQ(SetWindowLongPtr(W, GWLP_USERDATA, 0x123456789ABLL), 0);
  EXPECT_EQ(GetWindowLongPtr(W, GWLP_USERDATA), 0x123456789ABLL);
  // Extra bytes of the class (16 here): in range, at the end, beyond.
  EXPECT_EQ(SetWindowLong(W, 12, 77), 0);
  EXPECT_EQ(GetWindowLong(W, 12), 77);
  SetLastError(0);
  // 0 is also a valid stored value, so only the error code tells a failed read from an empty one.
  EXPECT_EQ(GetWindowLong(W, 13), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtr(W, -100), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

  Previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(W, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingSubclass)));
  EXPECT_EQ(Previous, logProc);
  EXPECT_EQ(SendMessage(W, WM_USER, 5, 0), 1005);
  // Restarts the count so that it covers just the one message SetWindowText sends through the
  // subclass to the default handling, which stores the text.
  SubclassCalls = 0;
  SetWindowText(W, "through the chain");
  EXPECT_EQ(SubclassCalls, 1);
  char Text[32];
  GetWindowText(W, Text, sizeof Text);
  EXPECT_STREQ(Text, "through the chain");

  // Visibility follows ShowWindow and the parent chain.
  HWND Child = make("child", W, WS_CHILD | WS_VISIBLE);
  // The child has its own visible bit, but its parent is still hidden.
  EXPECT_FALSE(IsWindowVisible(Child));
  // ShowWindow returns whether the window was visible before the call, hence FALSE here and TRUE
  // when hiding it again.
  EXPECT_FALSE(ShowWindow(W, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(Child));
  EXPECT_TRUE(ShowWindow(W, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(W));
  DestroyWindow(W);
}

TEST_F(WindowTest, FindAndEnumerateSeeTheRightKindsOfWindows) {
  // The order of creation matters, as the searches below expect the newest first. Three windows
  // share the title "Alpha": a top-level one, a child and a message-only one, and each search must
  // pick its own kind.
  HWND First = make("Alpha");
  HWND Second = make("Beta");
  HWND Child = make("Alpha", First, WS_CHILD, 1);
  HWND Child2 = make("Gamma", First, WS_CHILD, 2);
  HWND Hidden = make("Hidden", nullptr, 0);
  HWND MessageOnly = make("Alpha", HWND_MESSAGE);
  ASSERT_TRUE(First && Second && Child && Child2 && Hidden && MessageOnly);

  struct Case {
    const char *Class;
    const char *Title;
    HWND Expected;
  };
  // A null class matches any class. "Gamma" is a child, so a search of the top-level windows does
  // not find it.
  const Case Cases[] = {
      {"LogWindow", "Beta", Second}, {"logwindow", "beta", Second},   {nullptr, "Hidden", Hidden},
      {"LogWindow", "Alpha", First}, {"OtherClass", "Alpha", nullptr}, {nullptr, "Gamma", nullptr},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(FindWindow(C.Class, C.Title), C.Expected) << (C.Title ? C.Title : "");

  EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, "LogWindow", "Alpha"), MessageOnly);
  // Children in stacking order (newest first), continuing after a given one.
  EXPECT_EQ(FindWindowEx(First, nullptr, "LogWindow", nullptr), Child2);
  // The search resumes after the window given, so Child2 leads to the older Child, and Child to
  // the end.
  EXPECT_EQ(FindWindowEx(First, Child2, "LogWindow", nullptr), Child);
  EXPECT_EQ(FindWindowEx(First, Child, "LogWindow", nullptr), nullptr);

  std::vector<HWND> Seen;
  // The callback cannot capture, so the vector travels through the LPARAM. Returning TRUE keeps
  // the enumeration going.
  EnumWindows(
      [](HWND W, LPARAM P) {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Seen));
  // Hidden windows are included, children and the message-only window are not. The exact match
  // also needs every earlier test to have destroyed its top-level windows.
  EXPECT_EQ(Seen, (std::vector<HWND>{Hidden, Second, First}));
  // Both callbacks append, so the first result has to go before the second enumeration.
  Seen.clear();
  EnumChildWindows(
      First,
      [](HWND W, LPARAM P) {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Seen));
  EXPECT_EQ(Seen, (std::vector<HWND>{Child2, Child}));

  DWORD Pid = 0;
  // Thread and process ids are those of the Linux kernel.
  EXPECT_EQ(GetWindowThreadProcessId(First, &Pid), static_cast<DWORD>(::gettid()));
  EXPECT_EQ(Pid, static_cast<DWORD>(::getpid()));
  // The two children are not listed because destroying First takes them along.
  for (HWND W : {First, Second, Hidden, MessageOnly})
    DestroyWindow(W);
  EXPECT_EQ(FindWindow("LogWindow", nullptr), nullptr);
}

TEST(RegisteredMessages, SameNameSameNumberInRange) {
  UINT A = RegisterWindowMessage("Tavisk.Changed");
  UINT B = RegisterWindowMessage("TAVISK.CHANGED");
  UINT C = RegisterWindowMessage("Tavisk.Other");
  // Registered messages share the range 0xC000 to 0xFFFF, above the numbers that programs choose
  // for themselves from WM_USER.
  EXPECT_GE(A, 0xC000u);
  EXPECT_LE(A, 0xFFFFu);
  EXPECT_EQ(A, B);
  EXPECT_NE(A, C);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
