// The command listener: where it listens, which peers it serves, and the
// counts and lists that follow the connections.
#include "tvserver/tests/protocol/protocol_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tvserver::test {
namespace {

// True when the server serves a client from Source: it answers "echo";
// a refused client is closed without a word.
bool servedFrom(uint16_t Port, const std::string &Source) {
  CommandClient C;
  if (!C.connect(Port, Source))
    return false;
  if (!C.sendLine("echo"))
    return false;
  std::optional<std::string> Reply = C.readLine(3000);
  if (Reply)
    return *Reply == "ECHO OFF";
  EXPECT_TRUE(C.closedByServer(100)) << "neither served nor closed";
  return false;
}

TEST_F(ProtocolTest, ListensOnLoopbackOnlyWithoutPassword) {
  startListener();
  EXPECT_TRUE(commandListenerRunning());
  EXPECT_EQ(listenAddress(), "127.0.0.1");
  Server.stop();
  EXPECT_FALSE(listening());

  setPassword("pw");
  startListener();
  EXPECT_EQ(listenAddress(), "0.0.0.0");
}

TEST_F(ProtocolTest, DenyAndAllowListsAreReadForEveryConnection) {
  startListener();
  struct Case {
    const char *Allow;
    const char *Deny;
    const char *Peer;
    bool Served;
  };
  // One listener for all cases: a change of the lists counts for the next
  // connection without a restart.
  const Case Cases[] = {
      {"", "", "127.0.0.2", true},
      {"", "127.0.0.2", "127.0.0.2", false},
      {"", "127.0.0.3", "127.0.0.2", true},
      {"", "", "127.0.0.2", true}, // removed from the deny list: served again
      {"127.0.0.3", "", "127.0.0.2", false},
      {"127.0.0.3", "", "127.0.0.3", true},
      {"127.0.0.2", "127.0.0.2", "127.0.0.2", false}, // the deny list wins
      {"127.0.0.5; 127.0.0.2", "", "127.0.0.2", false}, // " 127.0.0.2" never matches
      {"127.0.0.5;;127.0.0.2;", "", "127.0.0.2", true}, // empty items vanish
      {"127.0.0.02", "", "127.0.0.2", false},           // exact texts only
  };
  for (const Case &C : Cases) {
    setMachineText("AllowAddress", C.Allow);
    setMachineText("DenyAddress", C.Deny);
    EXPECT_EQ(servedFrom(port(), C.Peer), C.Served)
        << "allow \"" << C.Allow << "\" deny \"" << C.Deny << "\" peer " << C.Peer;
  }
  // A refused peer never got a connection thread of its own.
  EXPECT_TRUE(eventually([] { return openConnectionCount() == 0; }));
}

TEST_F(ProtocolTest, CountsAndClientWindowsFollowTheConnections) {
  startListener();
  CommandClient A, B;
  connect(A);
  connect(B, "127.0.0.2");
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 2; }));
  A.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 1; }));

  // The program's quit closes every client window; the client sees its
  // connection end.
  connect(A);
  ASSERT_TRUE(served(A)) << "A's window is in the client-window list once it is served";
  ASSERT_TRUE(served(B));
  ASSERT_EQ(openConnectionCount(), 2);
  postToAllClientWindows(WM_CLOSE, 0, 0);
  EXPECT_TRUE(A.closedByServer(3000));
  EXPECT_TRUE(B.closedByServer(3000));
  EXPECT_TRUE(eventually([] { return openConnectionCount() == 0; }));
}

TEST_F(ProtocolTest, BusyPortIsReportedWithItsReason) {
  int Busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(port());
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(Busy, reinterpret_cast<sockaddr *>(&A), sizeof(A)), 0);
  ASSERT_EQ(::listen(Busy, 1), 0);
  std::string Error;
  EXPECT_FALSE(Server.start(&Error));
  EXPECT_FALSE(Error.empty());
  EXPECT_FALSE(commandListenerRunning());
  ::close(Busy);
}

} // namespace
} // namespace tvserver::test
