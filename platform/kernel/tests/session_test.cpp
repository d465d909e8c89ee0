// Sessions and their object namespaces: within one process by moving it
// between sessions, and across processes started in another session.
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "support/child.h"
#include "support/temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using tavisk::kernel::test::Child;
using tavisk::kernel::test::TempRoot;

namespace {

class SessionTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (HANDLE H : Held)
      CloseHandle(H);
    tavisk::kernel::clearTestSession();
  }
  // Creates mutex Name in the current session and keeps it: whether it
  // already existed.
  bool existed(const std::string &Name) {
    HANDLE Mutex = CreateMutex(nullptr, FALSE, Name.c_str());
    const bool Existed = GetLastError() == ERROR_ALREADY_EXISTS;
    EXPECT_NE(Mutex, nullptr) << Name;
    Held.push_back(Mutex);
    return Existed;
  }
  static bool opens(const std::string &Name) {
    HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, Name.c_str());
    if (Mutex)
      CloseHandle(Mutex);
    return Mutex != nullptr;
  }

  TempRoot Root;
  std::vector<HANDLE> Held;
};

// The variable a child finds its session in, set while children start.
class ChildSession {
public:
  explicit ChildSession(const char *Session) { ::setenv("TAVISK_SESSION", Session, 1); }
  ~ChildSession() { ::unsetenv("TAVISK_SESSION"); }
};

TEST_F(SessionTest, SessionZeroSharesItsNamesWithTheMachineAndOtherSessionsKeepTheirOwn) {
  // Session 0: the three spellings name one object.
  ASSERT_FALSE(existed("zero"));
  EXPECT_TRUE(opens("Local\\zero"));
  EXPECT_TRUE(opens("Global\\zero"));

  tavisk::kernel::setTestSession(1);
  // Session 1 does not see session 0's name unless it asks machine-wide...
  EXPECT_FALSE(opens("zero"));
  EXPECT_FALSE(opens("Local\\zero"));
  EXPECT_TRUE(opens("Global\\zero"));
  // ...and its own names are new there, unprefixed and "Local\" alike.
  EXPECT_FALSE(existed("Local\\zero"));
  EXPECT_TRUE(opens("zero"));
  EXPECT_FALSE(existed("one"));

  tavisk::kernel::setTestSession(2);
  EXPECT_FALSE(opens("one"));
  EXPECT_FALSE(opens("Global\\one"));

  tavisk::kernel::clearTestSession();
  EXPECT_FALSE(opens("one"));
  EXPECT_FALSE(opens("Global\\one"));
  tavisk::kernel::setTestSession(1);
  EXPECT_TRUE(opens("Local\\one"));
}

// The suite's ticket pair: a session half and a machine-wide half agree only
// for programs of one session.
TEST_F(SessionTest, TheTicketHalvesAgreeWithinASessionAndDisagreeAcrossSessions) {
  const char *Local = "Local\\TicketHalf";
  const char *Global = "Global\\MachineHalf";
  EXPECT_FALSE(existed(Local));
  EXPECT_FALSE(existed(Global));
  EXPECT_TRUE(existed(Local));
  EXPECT_TRUE(existed(Global));
  tavisk::kernel::setTestSession(1);
  EXPECT_FALSE(existed(Local));
  EXPECT_TRUE(existed(Global));
}

TEST_F(SessionTest, ProcessIdToSessionIdAnswersThisProcessesSession) {
  DWORD Session = 99;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &Session));
  EXPECT_EQ(Session, 0u);
  tavisk::kernel::setTestSession(4);
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &Session));
  EXPECT_EQ(Session, 4u);
  SetLastError(0);
  EXPECT_FALSE(ProcessIdToSessionId(GetCurrentProcessId(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SessionTest, AChildStartedInAnotherSessionFindsOnlyMachineWideNames) {
  ASSERT_FALSE(existed("parent"));
  struct Case {
    const char *Session;
    const char *Name;
    long Existed;
  } Cases[] = {
      {"1", "parent", 0},         {"1", "Local\\parent", 0}, {"1", "Global\\parent", 1},
      {"0", "Local\\parent", 1},  {"", "parent", 1},         {"x1", "parent", 1}, // not a number: session 0
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Session) + " " + C.Name);
    ChildSession Env(C.Session);
    Child Probe("k1_objects", {"is-new", C.Name});
    EXPECT_EQ(Probe.exitCode(), C.Existed);
  }
}

TEST_F(SessionTest, ProcessIdToSessionIdAnswersForAnotherProcess) {
  DWORD Pid = 0;
  {
    ChildSession Env("3");
    Child Sleeper("k1_objects", {"sleep"});
    ASSERT_TRUE(Sleeper.started());
    Pid = GetProcessId(Sleeper.process());
    DWORD Session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(Pid, &Session));
    EXPECT_EQ(Session, 3u);
    Sleeper.kill();
    Sleeper.exitCode();
  }
  DWORD Session = 0;
  SetLastError(0);
  EXPECT_FALSE(ProcessIdToSessionId(Pid, &Session));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
