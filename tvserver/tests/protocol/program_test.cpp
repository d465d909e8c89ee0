// The command side of the real program: started in its own machine root,
// driven over its TCP port, stopped with "-exit".
#include "tvserver/tests/support/server_process.h"

#include "tvserver/verbs.h"

#include "tools/testing/sanitizer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tvserver::test {
namespace {

using Lines = std::vector<std::string>;

class ProgramTest : public ServerTest {};

// The processor time the process has used so far, in clock ticks.
long processTicks(int Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  size_t Close = Text.rfind(')');
  if (Close == std::string::npos)
    return -1;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Skip;
  for (int I = 0; I < 11; ++I) // state ... cmajflt: fields 3 to 13
    Fields >> Skip;
  long User = 0, System = 0;
  Fields >> User >> System;
  return User + System;
}

TEST_F(ProgramTest, APeerThatStopsReadingCostsNoProcessorTimeAndIsClosed) {
  std::string Key = setPassword("program password");
  ASSERT_TRUE(startServer());
  CommandClient C;
  ASSERT_TRUE(C.connect(port(), "127.0.0.2"));
  ASSERT_TRUE(C.login(Key));
  std::string Batch;
  for (int I = 0; I < 4000; ++I)
    Batch += "Help\n"; // some 16 MB of replies, never read
  ASSERT_TRUE(C.sendRaw(Batch));
  // While the replies pile up the server waits for the socket instead of
  // retrying; past the bound it closes the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long Before = processTicks(serverPid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long After = processTicks(serverPid());
  ASSERT_GE(Before, 0);
  // A server retrying the socket would use the whole second (100 ticks).
  EXPECT_LT(After - Before, 25 * tavisk::testing::SanitizerSlowdown)
      << "ticks of 1/100 s used in one second of waiting";
  EXPECT_TRUE(C.closedByServer(10000));
  CommandClient Next;
  ASSERT_TRUE(Next.connect(port(), "127.0.0.2"));
  EXPECT_TRUE(Next.login(Key)) << "the server serves on";
  EXPECT_EQ(stopServer(), 0);
}

// Each reply leaves the server in one write, so the peer reads it whole at
// once: line by line, the lines after the first waited for the peer's
// delayed acknowledgement, some 40 ms a request.
TEST_F(ProgramTest, EachReplyReachesThePeerWhole) {
  std::string Key = setPassword("program password");
  ASSERT_TRUE(startServer());
  CommandClient C;
  ASSERT_TRUE(C.connect(port(), "127.0.0.2"));
  ASSERT_TRUE(C.login(Key));
  for (int Request = 0; Request < 20; ++Request) {
    ASSERT_TRUE(C.sendLine("GetServerDate"));
    const std::string Read = C.readOnce();
    ASSERT_GE(Read.size(), 3u);
    EXPECT_EQ(Read.substr(Read.size() - 3), ".\r\n") << "request " << Request << " read as \"" << Read << "\"";
    EXPECT_EQ(std::count(Read.begin(), Read.end(), '\n'), 2) << "one date line and the closing line";
  }
  EXPECT_EQ(stopServer(), 0);
}

TEST_F(ProgramTest, ServesTheLineProtocolOnItsPort) {
  std::string Key = setPassword("program password");
  ASSERT_TRUE(startServer()) << "the server did not listen on port " << port();
  EXPECT_EQ(listenAddress(), "0.0.0.0") << "with a password it listens everywhere";

  CommandClient Remote, Again;
  ASSERT_TRUE(Remote.connect(port(), "127.0.0.2"));
  EXPECT_EQ(Remote.request("Initialize P=0000000000000000"), Lines{"Initialize failed"});
  ASSERT_TRUE(Remote.login(Key));
  std::optional<Lines> Help = Remote.request("Help");
  ASSERT_TRUE(Help);
  ASSERT_EQ(Help->size(), verbTable().size() + 2);
  EXPECT_EQ(Help->back(), "Exit");
  EXPECT_EQ(Remote.request("IAA"), Lines{});
  ASSERT_TRUE(Remote.sendLine("Exit"));
  EXPECT_TRUE(Remote.closedByServer(3000));

  // The next connection from the same address shows its token again.
  ASSERT_TRUE(Again.connect(port(), "127.0.0.2"));
  EXPECT_EQ(Again.request("Initialize"), Lines{"Initialize failed"});
  EXPECT_TRUE(Again.login(Key));

  EXPECT_EQ(stopServer(), 0);
}

TEST_F(ProgramTest, EditsLinesAndEchoesAsTheyArrive) {
  std::string Key = setPassword("program password");
  ASSERT_TRUE(startServer());
  CommandClient C;
  ASSERT_TRUE(C.connect(port(), "127.0.0.2"));
  ASSERT_TRUE(C.login(Key));
  // Backspaces take bytes back, a CR is dropped, LF alone ends a line too:
  // the verb arrives whole only after the editing.
  ASSERT_TRUE(C.sendRaw("GetCFunctioX\bn\r\n"));
  EXPECT_EQ(C.readReply(), Lines{"CFunction: 4"});
  ASSERT_TRUE(C.sendRaw("QueryInpu\rt\n"));
  EXPECT_EQ(C.readReply(), Lines{"Input:0"});
  // Echo sends every byte back before it is read as a request, and its own
  // reply has no closing line.
  ASSERT_TRUE(C.sendLine("echo ON"));
  EXPECT_EQ(C.readLine(), "ECHO ON");
  ASSERT_TRUE(C.sendLine("QueryInput"));
  EXPECT_EQ(C.readLine(), "QueryInput");
  EXPECT_EQ(C.readReply(), Lines{"Input:0"});
  EXPECT_EQ(stopServer(), 0);
}

TEST_F(ProgramTest, DeniedAndUnlistedPeersAreDroppedWithoutAWord) {
  std::string Key = setPassword("program password");
  setMachineText("DenyAddress", "127.0.0.3");
  setMachineText("AllowAddress", "127.0.0.2;127.0.0.3");
  ASSERT_TRUE(startServer());
  CommandClient Denied, Unlisted, Allowed;
  ASSERT_TRUE(Denied.connect(port(), "127.0.0.3"));
  EXPECT_TRUE(Denied.closedByServer(3000)) << "the deny list is read first";
  ASSERT_TRUE(Unlisted.connect(port(), "127.0.0.4"));
  EXPECT_TRUE(Unlisted.closedByServer(3000));
  ASSERT_TRUE(Allowed.connect(port(), "127.0.0.2"));
  EXPECT_TRUE(Allowed.login(Key));
  // The lists are read again for every connection.
  setMachineText("DenyAddress", "");
  CommandClient NowAllowed;
  ASSERT_TRUE(NowAllowed.connect(port(), "127.0.0.3"));
  EXPECT_TRUE(NowAllowed.login(Key));
  EXPECT_EQ(stopServer(), 0);
}

TEST_F(ProgramTest, WithoutPasswordListensOnLoopbackOnly) {
  ASSERT_TRUE(startServer());
  EXPECT_EQ(listenAddress(), "127.0.0.1");
  CommandClient Local;
  ASSERT_TRUE(Local.connect(port()));
  EXPECT_EQ(Local.request("Initialize"), Lines{"Initialize OK"});
}

} // namespace
} // namespace tvserver::test
