// The command side of the real program: started in its own machine root,
// driven over its TCP port, stopped with "-exit".
#include "tvserver/tests/support/server_process.h"

#include "tvserver/verbs.h"

namespace tvserver::test {
namespace {

using Lines = std::vector<std::string>;

class ProgramTest : public ServerTest {};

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

TEST_F(ProgramTest, WithoutPasswordListensOnLoopbackOnly) {
  ASSERT_TRUE(startServer());
  EXPECT_EQ(listenAddress(), "127.0.0.1");
  CommandClient Local;
  ASSERT_TRUE(Local.connect(port()));
  EXPECT_EQ(Local.request("Initialize"), Lines{"Initialize OK"});
}

} // namespace
} // namespace tvserver::test
