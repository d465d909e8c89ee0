// The server's settings in a machine of its own: the password is stored as
// its derived key, earlier plain values are still read, the address lists,
// the client time-out, the profile values and the resource texts.
#include "common/secret_digest.h"
#include "tools/testing/temp_machine_root.h"
#include "tvserver/app/app_state.h"
#include "tvserver/res/resource_ids.h"
#include "vaultdb/network/reply_parser.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

namespace tvserver {
namespace {

// Exercises the settings functions against registry values that each test plants itself. setText
// and setDword write raw values directly, the functions under test then read or replace them, and
// storedPassword looks at the raw result without going through those functions. This separates
// what is stored from what is reported, which matters for passwords and their derived keys.
// Several tests depend on the order of their steps, because they begin with a value absent and
// then change it within the same process.
class ServerSettings : public tavisk::testing::TempMachineRoot {
protected:
  static void setText(HKEY Root, const std::string &Key, const char *Name,
                      const std::string &Value) {
    HKEY Handle = nullptr;
    // Opens the key if it exists and creates it otherwise, so a test needs no preparation. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(
        RegCreateKeyEx(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr),
        ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminating zero: "secret" is written as 7 bytes.
    RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                  DWORD(Value.size() + 1));
    RegCloseKey(Handle);
  }
  static void setDword(HKEY Root, const std::string &Key, const char *Name, DWORD Value) {
    HKEY Handle = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr),
        ERROR_SUCCESS);
    RegSetValueEx(Handle, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Handle);
  }
  // Reads the value as it lies in the registry. The two marker texts keep a missing key and a
  // missing value apart from a stored empty password, which comes back as "".
  static std::string storedPassword() {
    HKEY Handle = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, programMachineKey().c_str(), 0, KEY_READ, &Handle) !=
        ERROR_SUCCESS)
      return "<no key>";
    char Value[256] = "";
    DWORD Size = sizeof Value;
    LONG Result = RegQueryValueEx(Handle, "PassWord", nullptr, nullptr,
                                  reinterpret_cast<BYTE *>(Value), &Size);
    RegCloseKey(Handle);
    return Result == ERROR_SUCCESS ? std::string(Value) : "<no value>";
  }
};

TEST_F(ServerSettings, TheResourceLibraryNamesTheProgramAndItsKey) {
  EXPECT_FALSE(resourceText(ids::Title).empty());
  EXPECT_EQ(applicationName(), resourceText(ids::Title));
  EXPECT_EQ(programMachineKey(), std::string(SuiteKey) + "\\" + resourceText(ids::ProgramKeyName));
  EXPECT_EQ(resourceText(60000), "");
}

// The suite's network client knows a refusal by its whole text: the server's
// wording must be the client's, letter for letter.
TEST_F(ServerSettings, RefusalRepliesAreTheTextsTheClientRecognises) {
  const std::pair<unsigned, std::string_view> Pairs[] = {
      {ids::ReservationNoArea, netreply::NoDiskSpace},
      {ids::DeleteTapeFailed, netreply::CannotDelete},
      {ids::ReservationConflict, netreply::Overlapped},
      {ids::TapeNameExists, netreply::SameName},
      {ids::RecordingSoon, netreply::RecordingComing},
      {ids::ReservationRefused, netreply::NearStart},
      {ids::ReservationTimeInvalid, netreply::StartPassed},
  };
  for (const auto &[Id, Text] : Pairs)
    EXPECT_EQ(resourceText(Id), Text) << "resource " << Id;
}

TEST_F(ServerSettings, APasswordIsStoredAsItsKeyNeverInTheClear) {
  // With nothing stored the key is empty; it is not the key derived from an empty text.
  EXPECT_EQ(readServerKey(), "");
  ASSERT_TRUE(writePassword("open sesame"));
  const std::string Key = tavisk::deriveServerKey("open sesame");
  // The stored text is already the key, and readServerKey must hand it back as it is, without
  // deriving a key from it a second time.
  EXPECT_EQ(storedPassword(), Key);
  EXPECT_EQ(readServerKey(), Key);
  EXPECT_TRUE(tavisk::isServerKey(readServerKey()));
  // A new password restarts the server (no main window here to close).
  EXPECT_TRUE(restartFlag());

  // An empty password is stored as an empty value, not as a derived key, so reading it gives the
  // same answer as having no password.
  ASSERT_TRUE(writePassword(""));
  EXPECT_EQ(storedPassword(), "");
  EXPECT_EQ(readServerKey(), "");
}

TEST_F(ServerSettings, StoringTheSamePasswordAgainDoesNotRestart) {
  // Plants the plain text itself. Writing the same password must replace it with the key, yet
  // count as no change, so the stored form alone must not decide whether to restart.
  setText(HKEY_LOCAL_MACHINE, programMachineKey(), "PassWord", "same");
  ASSERT_TRUE(writePassword("same"));
  EXPECT_EQ(storedPassword(), tavisk::deriveServerKey("same"));
  EXPECT_FALSE(restartFlag());
}

TEST_F(ServerSettings, PlainValuesStoredEarlierAreReadAsTheirKey) {
  struct Case {
    std::string Stored;
    std::string Key;
  };
  // 31 and 32 characters lie on either side of the limit for plain values: the first gives a key,
  // the second gives none.
  const std::string Longest(31, 'p');
  const std::string TooLong(32, 'p');
  const Case Cases[] = {
      {"secret", tavisk::deriveServerKey("secret")},
      {Longest, tavisk::deriveServerKey(Longest)},
      {TooLong, ""}, // a plain value of 32 characters or more is no password
      {"", ""},
      {tavisk::deriveServerKey("x"), tavisk::deriveServerKey("x")},
  };
  // Each pass overwrites the same value, so a key remembered from the previous pass would fail the
  // next one.
  for (const Case &C : Cases) {
    setText(HKEY_LOCAL_MACHINE, programMachineKey(), "PassWord", C.Stored);
    EXPECT_EQ(readServerKey(), C.Key) << C.Stored;
  }
}

TEST_F(ServerSettings, AddressListsAreReadAfreshAtEveryCall) {
  EXPECT_TRUE(addressAdmitted("192.168.0.7"));
  setText(HKEY_LOCAL_MACHINE, programMachineKey(), "DenyAddress", "192.168.0.7;10.1.1.1");
  EXPECT_EQ(readDenyList(), std::vector<std::string>({"192.168.0.7", "10.1.1.1"}));
  EXPECT_FALSE(addressAdmitted("192.168.0.7"));
  setText(HKEY_LOCAL_MACHINE, programMachineKey(), "DenyAddress", "");
  setText(HKEY_LOCAL_MACHINE, programMachineKey(), "AllowAddress", "10.0.0.5; 10.0.0.6");
  EXPECT_TRUE(addressAdmitted("10.0.0.5"));
  EXPECT_FALSE(addressAdmitted("10.0.0.6"));
  EXPECT_FALSE(addressAdmitted("192.168.0.7"));
}

TEST_F(ServerSettings, TheClientTimeOutDefaultsTo60AndIsKeptOnceSet) {
  // The zero must come first: it gives the default of 60 without fixing it, since 15 is still
  // accepted afterwards. Once 15 has been returned, the later 90 has no effect.
  setDword(HKEY_LOCAL_MACHINE, programMachineKey(), "CClientTO", 0);
  EXPECT_EQ(clientTimeoutSeconds(), 60u);
  setDword(HKEY_LOCAL_MACHINE, programMachineKey(), "CClientTO", 15);
  EXPECT_EQ(clientTimeoutSeconds(), 15u);
  setDword(HKEY_LOCAL_MACHINE, programMachineKey(), "CClientTO", 90);
  EXPECT_EQ(clientTimeoutSeconds(), 15u);
}

TEST_F(ServerSettings, ProfileValuesLieUnderTheProgramsSettings) {
  EXPECT_EQ(profileSetting("MaxLogCount", 1000), 1000);
  setDword(HKEY_CURRENT_USER, std::string(SuiteKey) + "\\" + applicationName() + "\\Settings",
           "MaxLogCount", 3);
  EXPECT_EQ(profileSetting("MaxLogCount", 1000), 3);
}

TEST_F(ServerSettings, NoPlatformSecurityLibraryApprovesNobody) {
  EXPECT_FALSE(platformSecurityCheck("127.0.0.1"));
  // A library path that names nothing loadable changes nothing.
  const std::string Install =
      "Software\\Corvane Corporation\\Orvo Media Platform\\2.0\\System\\Install";
  // Folder and file name are two separate values. With both present but no such library, the check
  // must still answer false.
  setText(HKEY_LOCAL_MACHINE, Install, "$PATH", "C:\\Nowhere");
  setText(HKEY_LOCAL_MACHINE, Install, "$FILE-OMPSEC", "ompsec.dll");
  EXPECT_FALSE(platformSecurityCheck("127.0.0.1"));
}

TEST_F(ServerSettings, LogLinesCarryTheLocalTime) {
  appendLog("hello");
  std::string Line;
  ASSERT_TRUE(takeLogLine(&Line));
  // "[YYYY/MM/DD HH:MM:SS] hello"
  ASSERT_EQ(Line.size(), 22u + 5u) << Line;
  EXPECT_EQ(Line[0], '[');
  EXPECT_EQ(Line[5], '/');
  EXPECT_EQ(Line[8], '/');
  EXPECT_EQ(Line[11], ' ');
  EXPECT_EQ(Line[14], ':');
  // The bracket is at index 0 and the 19 characters of date and time at 1 to 19, so "] " starts at
  // 20 and the message at 22.
  EXPECT_EQ(Line.substr(20), "] hello");
  // Taking a line removes it, so the single line logged above cannot be taken twice.
  EXPECT_FALSE(takeLogLine(&Line));
}

} // namespace
} // namespace tvserver
