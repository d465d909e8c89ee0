// The session ticket: granted to the first program and to programs of the
// same session, refused while the machine-wide half exists without the
// session half (a program of the suite in another session).
//
// The process moves between sessions (platform/kernel/testing.h) to play
// programs of two sessions; some cases hold the machine-wide mutex alone,
// which is exactly what a program of another session leaves visible.
#include "common/session_ticket.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class SessionTicket : public ::testing::Test {
protected:
  void SetUp() override {
    std::string Template =
        (std::filesystem::temp_directory_path() / "tavisk-ticket-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    Root = Template;
    ::setenv("TAVISK_ROOT", Root.c_str(), 1);
    tavisk::kernel::resetMachineRootForTests();
  }
  void TearDown() override {
    tavisk::kernel::clearTestSession();
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
  }

  // Whether some holder keeps the named mutex alive.
  static bool exists(const char *Name) {
    HANDLE Mutex = OpenMutex(MUTEX_ALL_ACCESS, FALSE, Name);
    if (!Mutex)
      return false;
    CloseHandle(Mutex);
    return true;
  }

  std::string Root;
};

TEST(SessionTicketDecision, GrantsOnlyWhenBothHalvesAgree) {
  struct Case {
    bool LocalValid, LocalExisted, GlobalValid, GlobalExisted, Granted;
  };
  const Case Cases[] = {
      {true, false, true, false, true},  // first program of the suite
      {true, true, true, true, true},    // another program of this session
      {true, false, true, true, false},  // a program in another session
      {true, true, true, false, false},  // inconsistent
      {false, false, true, false, false}, // session half missing
      {true, false, false, false, false}, // machine-wide half missing
  };
  for (const Case &C : Cases)
    EXPECT_EQ(CSrvTicket::decide(C.LocalValid, C.LocalExisted, C.GlobalValid, C.GlobalExisted),
              C.Granted)
        << C.LocalValid << C.LocalExisted << C.GlobalValid << C.GlobalExisted;
}

TEST_F(SessionTicket, ProgramsOfOneSessionAreAllGranted) {
  auto First = std::make_unique<CSrvTicket>();
  EXPECT_TRUE(First->Granted());
  CSrvTicket Second;
  EXPECT_TRUE(Second.Granted());
  // The second holder keeps both halves alive after the first has ended.
  First.reset();
  EXPECT_TRUE(exists(CSrvTicket::LocalName));
  EXPECT_TRUE(exists(CSrvTicket::GlobalName));
}

TEST_F(SessionTicket, AGrantedTicketLetsGoOfBothHalvesWhenDestroyed) {
  { CSrvTicket Ticket; ASSERT_TRUE(Ticket.Granted()); }
  EXPECT_FALSE(exists(CSrvTicket::LocalName));
  EXPECT_FALSE(exists(CSrvTicket::GlobalName));
}

TEST_F(SessionTicket, AProgramInAnotherSessionRefusesUntilItEnds) {
  HANDLE OtherSession = CreateMutex(nullptr, FALSE, CSrvTicket::GlobalName);
  ASSERT_NE(OtherSession, nullptr);
  {
    CSrvTicket Refused;
    EXPECT_FALSE(Refused.Granted());
  }
  // A refused ticket keeps nothing: the session half it made is gone again.
  EXPECT_FALSE(exists(CSrvTicket::LocalName));
  CloseHandle(OtherSession);
  CSrvTicket Later;
  EXPECT_TRUE(Later.Granted());
}

// Programs of session 0 and of session 1: whichever comes second in another
// session is refused, and a program of the first one's session still joins.
TEST_F(SessionTicket, TheFirstSessionKeepsTheTicketAgainstAnother) {
  for (DWORD First : {0u, 1u}) {
    SCOPED_TRACE(First);
    const DWORD Other = 1 - First;
    tavisk::kernel::setTestSession(First);
    auto Running = std::make_unique<CSrvTicket>();
    ASSERT_TRUE(Running->Granted());
    tavisk::kernel::setTestSession(Other);
    EXPECT_FALSE(CSrvTicket().Granted());
    tavisk::kernel::setTestSession(First);
    EXPECT_TRUE(CSrvTicket().Granted());
    // Once the first session's program ends, the other session may start.
    Running.reset();
    tavisk::kernel::setTestSession(Other);
    EXPECT_TRUE(CSrvTicket().Granted());
  }
}

TEST_F(SessionTicket, ASessionHalfWithoutTheMachineWideOneIsRefused) {
  HANDLE Stray = CreateMutex(nullptr, FALSE, CSrvTicket::LocalName);
  ASSERT_NE(Stray, nullptr);
  CSrvTicket Ticket;
  EXPECT_FALSE(Ticket.Granted());
  EXPECT_FALSE(exists(CSrvTicket::GlobalName));
  CloseHandle(Stray);
}

} // namespace
