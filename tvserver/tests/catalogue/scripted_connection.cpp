/*
 * Runs verb handlers without a socket, on a temporary machine whose clock stands still, and keeps
 * their answers as text. SetUp builds the machine, fixes the clock, lets beforeAttach change
 * files, attaches the libraries and then registers the window that the connection C uses as its
 * database client. Tests pass a handler and its argument text to run(), directly or through
 * createTape(). TearDown drops the connection before the windows and the windows before the
 * machine, since each relies on the next.
 */
#include "scripted_connection.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>

namespace tvserver::test {

void ScriptedConnection::argumentError(ArgumentError Kind) {
  // The enumerator's value is the index, so the order here must follow ArgumentError.
  static const char *const Texts[] = {"parameter error", "Invalid handle value", "data port not connected"};
  Sent.emplace_back(Texts[int(Kind)]);
}

void ScriptedConnection::databaseError(uint32_t Code) { Sent.push_back("Error (" + std::to_string(Code) + ")"); }

void ScriptedConnection::writeError(uint32_t Code) { Sent.push_back("Write Error (" + std::to_string(Code) + ")"); }

Lines ScriptedConnection::run(VerbHandler Verb, const char *Args) {
  // Sent holds the lines of one verb at a time, while Logged keeps growing until a test clears it.
  Sent.clear();
  Verb(*this, Args);
  return Sent;
}

static HWND registeredWindow() {
  // A class name can be registered only once per process, so the static keeps the result for later
  // windows and tests.
  static bool ClassMade = [] {
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "CatalogueTestClient";
    return RegisterClass(&Class) != 0;
  }();
  EXPECT_TRUE(ClassMade);
  HWND W = CreateWindowEx(0, "CatalogueTestClient", "VAULTDB_Client(VAULTDBServ)", 0, 0, 0, 100, 75, HWND_MESSAGE,
                          nullptr, nullptr, nullptr);
  EXPECT_NE(W, nullptr);
  SetProp(W, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(KavoDBInitialize(W, KAVO_CLIENT_NETWORK_SERVER), 0u);
  return W;
}

static int64_t fileTimeOf(int64_t UnixSeconds) {
  // A file time counts units of 100 ns, 10000000 to the second, from an earlier epoch, so Unix
  // second 0 becomes FileTimeUnixEpoch.
  return UnixSeconds * 10000000 + tavisk::kernel::FileTimeUnixEpoch;
}

void CatalogueTest::SetUp() {
  TempMachineRoot::SetUp();
  if (HasFatalFailure())
    return;
  tavisk::kernel::setTestClockFixed(fileTimeOf(ClockSeconds));
  beforeAttach();
  TaviskAttachLinkedLibraries();
  Window = registeredWindow();
  C = std::make_unique<ScriptedConnection>(Window);
}

void CatalogueTest::TearDown() {
  C.reset();
  for (HWND W : Extra) {
    KavoDBClose(W);
    DestroyWindow(W);
  }
  if (Window) {
    KavoDBClose(Window);
    DestroyWindow(Window);
  }
  tavisk::kernel::clearTestClock();
  TempMachineRoot::TearDown();
}

void CatalogueTest::advance(int64_t Seconds) {
  ClockSeconds += Seconds;
  tavisk::kernel::setTestClockFixed(fileTimeOf(ClockSeconds));
}

KavoDateParts CatalogueTest::localAt(int64_t Seconds) {
  FILETIME Utc, Local;
  // The base is the constant start, not ClockSeconds, so a test that used advance() must pass the
  // same seconds here.
  int64_t Value = fileTimeOf(FixedUnixSeconds + Seconds);
  Utc.dwLowDateTime = DWORD(Value);
  Utc.dwHighDateTime = DWORD(uint64_t(Value) >> 32);
  FileTimeToLocalFileTime(&Utc, &Local);
  SYSTEMTIME T{};
  FileTimeToSystemTime(&Local, &T);
  return {T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), uint8_t(T.wSecond), 0};
}

HWND CatalogueTest::newClientWindow() {
  HWND W = registeredWindow();
  Extra.push_back(W);
  return W;
}

uint32_t CatalogueTest::createTape(ScriptedConnection &On, const std::string &Args) {
  Lines Reply = On.run(verbCreateTape, Args.c_str());
  if (Reply.size() != 1 || Reply[0].rfind("NewTapeID:", 0) != 0) {
    ADD_FAILURE() << "CreateTape" << Args << " answered " << (Reply.empty() ? "nothing" : Reply[0]);
    return 0;
  }
  // The 10 skips "NewTapeID:", which the check above has found at the start.
  return uint32_t(std::strtoul(Reply[0].c_str() + 10, nullptr, 10));
}

void CatalogueTest::writeSuiteFile(const std::string &Path, const std::string &Text) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
  DWORD Written = 0;
  ASSERT_TRUE(WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr));
  CloseHandle(F);
}

void CatalogueTest::setSuiteString(const char *Name, const std::string &Value) {
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, Name, Value, &Error))
      << Error;
}

} // namespace tvserver::test
