// A dialog's windows in the machine root's window directory: another process
// reads the directory file, so what it sees at a dialog's WM_INITDIALOG is
// what is committed there. The dialog's controls are written in one batch;
// these cases fail if the batch is committed later than WM_INITDIALOG, or
// holds the file's write lock while the dialog procedure runs.
#include "support/fixture.h"
#include "support/peer_protocol.h"

#include "platform/kernel/kernel.h"
#include "platform/user/internal/directory.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <thread>

using namespace tavisk::user::test;

namespace {

// A number read from the directory file through a connection of its own, as
// another process reads it: only committed rows count. Read without pumping
// or waiting through the platform, which would commit a batch.
int committedCount(const std::string &Sql) {
  sqlite3 *Db = nullptr;
  const std::string Path = testRoot() + "/run/windows/directory.sqlite";
  int Count = -1;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *Stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(Stmt) == SQLITE_ROW)
      Count = sqlite3_column_int(Stmt, 0);
    sqlite3_finalize(Stmt);
  }
  sqlite3_close(Db);
  return Count;
}

std::string handleText(HWND W) { return std::to_string(reinterpret_cast<uintptr_t>(W)); }

// The committed children of Dialog whose rows carry their ids and a
// rectangle: what FindWindowEx, GetDlgItem and GetWindowRect of another
// process read.
int committedControls(HWND Dialog) {
  return committedCount("SELECT COUNT(*) FROM windows WHERE parent = " + handleText(Dialog) +
                        " AND kind = 1 AND id BETWEEN 100 AND 199 AND x1 > x0 AND y1 > y0");
}

// The committed rows of a dialog and its children.
int committedRows(HWND Dialog) {
  return committedCount("SELECT COUNT(*) FROM windows WHERE handle = " + handleText(Dialog) +
                        " OR parent = " + handleText(Dialog));
}

// Twelve controls of the kinds a page has.
constexpr int ControlCount = 12;
const TaviskDialogItem Controls[ControlCount] = {
    {"Static", 100, 4, 4, 60, 10, WS_VISIBLE, 0, "Channel", 0},
    {"ComboBox", 101, 70, 4, 80, 60, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, "", 0},
    {"Static", 102, 4, 20, 60, 10, WS_VISIBLE, 0, "Start", 0},
    {"Edit", 103, 70, 20, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, "21:00", 0},
    {"Button", 104, 4, 36, 60, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 0, "Once", 0},
    {"Button", 105, 70, 36, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, "Daily", 0},
    {"Button", 106, 136, 36, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, "Weekly", 0},
    {"Button", 107, 4, 52, 60, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, "Monday", 0},
    {"ListBox", 108, 4, 68, 120, 40, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, "", 0},
    {"Edit", 109, 130, 68, 60, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, "Title", 0},
    {"Button", 110, 80, 112, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 0},
    {"Button", 111, 140, 112, 50, 14, WS_VISIBLE | WS_TABSTOP, 0, "Cancel", 0},
};
const TaviskDialogTemplate Flat{WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 130, "Flat", 0, 8, 0,
                                ControlCount, Controls};

// What each dialog's WM_INITDIALOG saw committed, by dialog.
std::map<HWND, int> SeenAtInit;

INT_PTR CALLBACK countingProc(HWND Dialog, UINT Message, WPARAM, LPARAM) {
  if (Message == WM_INITDIALOG)
    SeenAtInit[Dialog] = committedControls(Dialog);
  return FALSE;
}

// A control whose WM_CREATE makes a dialog of its own (a dialog made inside
// another's creation); the inner dialog's handle is kept for the test.
HWND InnerDialog = nullptr;
LRESULT CALLBACK nestingProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_CREATE)
    InnerDialog = CreateDialogIndirectParam(nullptr, &Flat, nullptr, countingProc, 0);
  return DefWindowProc(W, Message, Wp, Lp);
}

const TaviskDialogItem NestingControls[] = {
    {"Static", 100, 4, 4, 60, 10, WS_VISIBLE, 0, "Before", 0},
    {"TaviskNesting", 101, 4, 20, 60, 10, WS_VISIBLE, 0, "", 0},
    {"Edit", 102, 70, 20, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, "After", 0},
};
const TaviskDialogTemplate Nesting{WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 130, "Outer", 0, 8, 0, 3,
                                   NestingControls};

class DialogDirectoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    SeenAtInit.clear();
    InnerDialog = nullptr;
    WNDCLASS Class{};
    Class.lpfnWndProc = nestingProc;
    Class.lpszClassName = "TaviskNesting";
    RegisterClass(&Class);
  }
};

TEST_F(DialogDirectoryTest, EveryControlIsCommittedByTheTimeWmInitDialogRuns) {
  HWND Dialog = CreateDialogIndirectParam(nullptr, &Flat, nullptr, countingProc, 0);
  ASSERT_TRUE(Dialog);
  EXPECT_EQ(SeenAtInit[Dialog], ControlCount);
  EXPECT_EQ(committedCount("SELECT COUNT(*) FROM windows WHERE handle = " + handleText(Dialog)), 1);
  DestroyWindow(Dialog);
  EXPECT_EQ(committedRows(Dialog), 0);
}

TEST_F(DialogDirectoryTest, ADialogMadeInsideAnothersCreationIsCommittedAtItsOwnInitAndTheOuterAtItsOwn) {
  HWND Outer = CreateDialogIndirectParam(nullptr, &Nesting, nullptr, countingProc, 0);
  ASSERT_TRUE(Outer);
  ASSERT_TRUE(InnerDialog);
  EXPECT_EQ(SeenAtInit[InnerDialog], ControlCount);
  EXPECT_EQ(SeenAtInit[Outer], 3);
  DestroyWindow(InnerDialog);
  DestroyWindow(Outer);
  EXPECT_EQ(committedRows(InnerDialog) + committedRows(Outer), 0);
}

// A dialog's controls cost one transaction together, not one or more each
// (a regression here is what made opening a wizard slow).
TEST_F(DialogDirectoryTest, ADialogsControlsAreWrittenInOneTransaction) {
  // The first dialog pays for loading its font and the directory's set-up.
  DestroyWindow(CreateDialogIndirectParam(nullptr, &Flat, nullptr, countingProc, 0));
  const uint64_t Before = tavisk::user::directory::counters().Transactions;
  HWND Dialog = CreateDialogIndirectParam(nullptr, &Flat, nullptr, countingProc, 0);
  ASSERT_TRUE(Dialog);
  EXPECT_LE(tavisk::user::directory::counters().Transactions - Before, 2u);
  DestroyWindow(Dialog);
}

// While a dialog procedure handles WM_INITDIALOG, another process creates a
// window: the directory's write lock is free. Polled without the platform's
// waits, which would commit a batch left open.
std::unique_ptr<Child> Peer;
bool PeerCameWhileInit = false;

INT_PTR CALLBACK waitingProc(HWND, UINT Message, WPARAM, LPARAM) {
  if (Message != WM_INITDIALOG)
    return FALSE;
  Peer = std::make_unique<Child>("user_peer", std::vector<std::string>{"serve", "during init"});
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < Until) {
    if (committedCount("SELECT COUNT(*) FROM windows WHERE title = 'during init'") == 1) {
      PeerCameWhileInit = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return FALSE;
}

TEST_F(DialogDirectoryTest, AnotherProcessCreatesAWindowWhileWmInitDialogRuns) {
  PeerCameWhileInit = false;
  HWND Dialog = CreateDialogIndirectParam(nullptr, &Flat, nullptr, waitingProc, 0);
  ASSERT_TRUE(Dialog);
  EXPECT_TRUE(PeerCameWhileInit) << "the peer could not write to the directory";
  DestroyWindow(Dialog);
  Peer.reset();
}

} // namespace
