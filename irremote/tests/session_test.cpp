// Session notices, the published window handle and the machine switches.
#include "irremote/session.h"

#include "platform/kernel/testing/temp_root.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace irremote;

// The window only needs to exist: it is the one that gets registered and whose handle is
// published, and its messages go to DefWindowProcA. The registry and mappings are used under a
// temporary root.
class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = DefWindowProcA;
    Class.lpszClassName = "IrremoteSessionTest";
    RegisterClassA(&Class);
    Window = CreateWindowExA(0, "IrremoteSessionTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override { DestroyWindow(Window); }
  // The handle another process finds in the mapping, or none.
  std::optional<uint32_t> publishedHandle(const char *Name) {
    // The mapping is opened by name, as a reader in another process would do it. No mapping gives
    // an empty result, which stays distinct from a mapping that holds 0.
    HANDLE M = OpenFileMappingA(FILE_MAP_READ, FALSE, Name);
    if (!M)
      return std::nullopt;
    void *V = MapViewOfFile(M, FILE_MAP_READ, 0, 0, 4);
    uint32_t Value = 0;
    if (V)
      std::memcpy(&Value, V, 4);
    UnmapViewOfFile(V);
    CloseHandle(M);
    return Value;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-session"};
  HWND Window = nullptr;
  IrremoteLog Log;
};

TEST_F(SessionTest, ConsoleNoticesFollowConnectAndDisconnect) {
  std::vector<std::string> List;
  ConsoleSession Session(Log, [&](const std::string &L) { List.push_back(L); });
  EXPECT_TRUE(Session.connected());
  Session.onSessionChange(WTS_CONSOLE_DISCONNECT, 1);
  EXPECT_FALSE(Session.connected());
  // A lock is no console change: the state stays as it was and no line is added to the list, which
  // is why List ends with just two entries.
  Session.onSessionChange(WTS_SESSION_LOCK, 1);
  EXPECT_FALSE(Session.connected());
  Session.onSessionChange(WTS_CONSOLE_CONNECT, 1);
  EXPECT_TRUE(Session.connected());
  EXPECT_EQ(List, (std::vector<std::string>{"WTS_CONSOLE_DISCONNECT", "WTS_CONSOLE_CONNECT"}));
  // The log keeps the raw numbers: 0x2 is WTS_CONSOLE_DISCONNECT and 0x1 the session id passed in.
  EXPECT_NE(Log.lines()[0].find("  SessionChange 0x2, 0x1, "), std::string::npos);
}

TEST_F(SessionTest, RegistrationMarksTheWindow) {
  ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  EXPECT_TRUE(registerSessionNotification(Window));
  // Registration is visible as a property on the window itself, so the check needs no real session
  // change.
  EXPECT_NE(GetProp(Window, tavisk::shell::SessionNotifyProperty), nullptr);
}

// Published at start, withdrawn when the session may end, published again
// when it goes on; many rounds leave nothing behind.
TEST_F(SessionTest, WindowHandlePublication) {
  const char *Name = "IrremoteHwndMapTest";
  {
    WindowHandlePublication Pub(Window, Name, Log);
    for (int Round = 0; Round < 1000; ++Round) {
      Pub.publish();
      ASSERT_EQ(publishedHandle(Name),
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Window)));
      // Agreeing to the end of the session withdraws the handle at once, before it is known
      // whether the session really ends. onEndSession(false) says that it goes on, and the handle
      // must be back.
      ASSERT_TRUE(Pub.onQueryEndSession());
      ASSERT_FALSE(publishedHandle(Name));
      Pub.onEndSession(false);
      ASSERT_TRUE(publishedHandle(Name));
      // The round ends with the handle withdrawn, so the next publish starts from nothing.
      ASSERT_TRUE(Pub.onQueryEndSession());
    }
    // This puts the handle out once more, so that the check after the block shows the destructor
    // withdrawing it.
    Pub.onEndSession(false);
  }
  EXPECT_FALSE(publishedHandle(Name));
}

TEST_F(SessionTest, PanelkitValueAndSwitches) {
  // With no key there is no map name, and both switches read as 0.
  EXPECT_FALSE(panelkitHwndMapName("IrremoteHWNDMapFile"));
  EXPECT_EQ(readDisableOption1(), 0);
  EXPECT_EQ(readDisableSFC(), 0);
  HKEY Key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Orvo Quill\\Panelkit", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
  const char Text[] = "PanelMap";
  // A value under another name comes first and must be passed over. The one wanted is stored in
  // lower case and asked for in mixed case, because registry value names ignore case.
  RegSetValueExA(Key, "Other", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2);
  RegSetValueExA(Key, "irremotehwndmapfile", 0, REG_SZ, reinterpret_cast<const BYTE *>(Text),
                 sizeof Text);
  RegCloseKey(Key);
  EXPECT_EQ(panelkitHwndMapName("IrremoteHWNDMapFile"), "PanelMap");
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk\\irremote", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
  const DWORD One = 1, Zero = 0;
  RegSetValueExA(Key, "DisableOption1", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&One), 4);
  // A stored 0 must read the same as a missing switch, while the stored 1 beside it has to come
  // through.
  RegSetValueExA(Key, "DisableSFC", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Zero), 4);
  RegCloseKey(Key);
  EXPECT_EQ(readDisableOption1(), 1);
  EXPECT_EQ(readDisableSFC(), 0);
}

} // namespace
