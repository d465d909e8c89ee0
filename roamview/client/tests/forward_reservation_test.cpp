// Server timer recordings through the client and a scripted server: the
// three requests of a forward byte for byte (quality, local times, channel
// number and caption, the escaped memo), a step the server refuses (text
// 271 with its reply; the capsule made before stays), and the list.
#include "roamview/client/tests/server_client_fixture.h"

#include "common/netline/testing/scripted_server.h"
#include "platform/kernel/machine.h"

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

// Turns a local time in December 2026 into seconds since 1970. Going through the computer's own
// time zone keeps the expected request texts the same in every zone. The weekday field stays 0, as
// SystemTimeToFileTime ignores it.
uint32_t forwardAt(int Day, int Hour, int Minute) {
  SYSTEMTIME Local{2026, 12, 0, WORD(Day), WORD(Hour), WORD(Minute), 0, 0};
  FILETIME L{}, U{};
  SystemTimeToFileTime(&Local, &L);
  LocalFileTimeToFileTime(&L, &U);
  const uint64_t Ticks = (uint64_t(U.dwHighDateTime) << 32) | U.dwLowDateTime;
  // File times count 100-nanosecond ticks from 1601. The subtraction moves the start to 1970, and
  // ten million ticks make a second.
  return uint32_t((Ticks - 116444736000000000ULL) / 10000000ULL);
}

class ForwardReservationTest : public ServerClientTest {
protected:
  // Called by each test after its own replies are registered, not from SetUp. It returns once the
  // lists are loaded, so the client is free for the next operation.
  void connect() {
    Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
    Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
    ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
    ASSERT_EQ(waitForCompletion().first, DoneLists);
  }
  ForwardedReservation record() {
    ForwardedReservation R;
    R.Start = forwardAt(19, 21, 5);
    R.Stop = forwardAt(19, 21, 35);
    // Mode 0 goes out as quality 1 in "CreateTape 1"; the refusal test's Mode 2 goes out as 2.
    R.Mode = 0;
    R.Name = "Evening news";
    R.Channel = "Ch12 News TV";
    R.Memo = "line one\r\nline two";
    return R;
  }
  ScriptedServer Server;
};

TEST_F(ForwardReservationTest, TheThreeRequestsOfAForward) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
  Server.on("CreateTape", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:42"}); });
  Server.on("CreateReserve", [](ScriptedPeer &P, const std::string &) { P.reply({"reserveID:7"}); });
  Server.on("SetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"OK"}); });
  connect();
  ASSERT_TRUE(Client.ForwardReservation(record()));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneForward), intptr_t(1)));
  // The server's record also holds the lines of connecting, so only the forward's own requests are
  // kept, in their order.
  std::vector<std::string> Sent;
  for (const std::string &Line : Server.lines())
    if (Line.rfind("Create", 0) == 0 || Line.rfind("SetMemo", 0) == 0)
      Sent.push_back(Line);
  // The capsule number 42 from the first reply is carried by the two later requests. Minute 5 is
  // sent without a leading zero, as "21:5:00", and "Ch12 News TV" is split into number and name.
  EXPECT_EQ(Sent, (std::vector<std::string>{"CreateTape 1 N=Evening news",
                                             "CreateReserve 42 S=2026/12/19,21:5:00 E=2026/12/19,21:35:00 CH=12,News TV",
                                             "SetMemo 42 M=line one\\r\\nline two"}));
  EXPECT_EQ(Client.forwardCapsuleId(), 42);
  EXPECT_TRUE(Host.Texts.empty());
}

TEST_F(ForwardReservationTest, ARefusedStepEndsTheForwardAndKeepsTheCapsule) {
  ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0411));
  Server.on("CreateTape", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:43"}); });
  // The chain ends at this reply, so SetMemo needs no answer in this test.
  Server.on("CreateReserve", [](ScriptedPeer &P, const std::string &) { P.reply({"Error (17)"}); });
  connect();
  ForwardedReservation R = record();
  R.Channel = "     News TV"; // no number on this system's channel texts
  R.Mode = 2;
  ASSERT_TRUE(Client.ForwardReservation(R));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneForward), intptr_t(0)));
  // The client reports no capsule after a failure, although the server did create number 43.
  EXPECT_EQ(Client.forwardCapsuleId(), -1);
  ASSERT_EQ(Host.Texts.size(), 1u);
  EXPECT_EQ(Host.Texts[0], std::make_pair(271, std::string("Error (17)")));
  // These are the last two lines of all: after the refusal neither a memo nor a deletion of
  // capsule 43 is sent.
  const std::vector<std::string> Lines = Server.lines();
  EXPECT_EQ(Lines[Lines.size() - 2], "CreateTape 2 N=Evening news");
  // Without a number the channel goes out as 0. Only one of the five leading spaces is dropped, so
  // four remain before the name.
  EXPECT_EQ(Lines.back(), "CreateReserve 43 S=2026/12/19,21:5:00 E=2026/12/19,21:35:00 CH=0,    News TV");
  // The closing line of the refusal was taken: the next request is answered in step.
  Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"reserve-list:7 43 S=2026/12/19,21:05 E=2026/12/19,21:35 N=Evening news"});
  });
  ASSERT_TRUE(Client.RequestReserveList());
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneReserveList), intptr_t(0)));
  // An entry is kept as the server sent it, less the "reserve-list:" in front.
  EXPECT_EQ(Client.reservations(),
            (std::vector<std::string>{"7 43 S=2026/12/19,21:05 E=2026/12/19,21:35 N=Evening news"}));
}

} // namespace
} // namespace roamview::test
