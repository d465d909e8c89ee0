// The session ticket: granted to the first program and to programs of the
// same session, refused while the machine-wide half exists without the
// session half (a program of the suite in another session).
//
// Every name of a machine root lives in one name space here ("Local\" and
// "Global\" name the same objects), so a second session cannot be made for
// real: a test plays the other session by holding the machine-wide mutex
// alone, which is exactly what a program of another session leaves visible.
#include "common/session_ticket.h"

#include "platform/kernel/machine.h"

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

TEST_F(SessionTicket, ASessionHalfWithoutTheMachineWideOneIsRefused) {
  HANDLE Stray = CreateMutex(nullptr, FALSE, CSrvTicket::LocalName);
  ASSERT_NE(Stray, nullptr);
  CSrvTicket Ticket;
  EXPECT_FALSE(Ticket.Granted());
  EXPECT_FALSE(exists(CSrvTicket::GlobalName));
  CloseHandle(Stray);
}

} // namespace
