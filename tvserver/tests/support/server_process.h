// Test support for the server: a temporary machine root with a port of its
// own, the server's settings written into its registry, and the server run
// either as the real `tvserver` program or in-process (the listener on a
// thread of the test with its own message loop).
//
//   class MyTest : public tvserver::test::ServerTest {};
//   TEST_F(MyTest, LogsIn) {
//     std::string Key = setPassword("secret");
//     ASSERT_TRUE(startServer());            // or: InProcessServer S; S.start();
//     CommandClient C;
//     ASSERT_TRUE(C.connect(port(), "127.0.0.2"));   // a peer that is not the server
//     ASSERT_TRUE(C.login(Key));
//     auto Reply = C.request("GetServerDate");       // lines up to "."
//   }
//
// Every wait is bounded; the server program is stopped in TearDown.
#pragma once

#include "tools/testing/temp_machine_root.h"
#include "tvserver/tests/support/command_client.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tvserver::test {

class ServerTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // The command and browse port of this test (also in TAVISK_SERVER_PORT).
  uint16_t port() const { return Port; }
  // Takes another free port, for a start that found its port taken (by a
  // test running in parallel that chose the same one).
  void choosePort();

  // Stores Password's server key as "PassWord" in the program machine key
  // and returns the key (what a client computes the token from).
  std::string setPassword(const std::string &Password);
  // Values of the program machine key ("CClientTO", "AllowAddress", ...).
  void setMachineDword(const char *Name, uint32_t Value);
  void setMachineText(const char *Name, const std::string &Value);
  // A value of the profile section "Settings" ("MessageLevel", ...).
  void setProfileDword(const char *Name, uint32_t Value);

  // Starts the real program (a copy of bin/tvserver in the machine root,
  // with Arguments) on a machine with a channel table, and waits until it
  // listens on port(); false when it did not within TimeoutMs.
  bool startServer(const std::vector<std::string> &Arguments = {"-hide"}, int TimeoutMs = 15000);
  // Asks it to quit ("tvserver -exit"), then kills it when it has not ended
  // within TimeoutMs. Returns its exit status (-1 when killed).
  int stopServer(int TimeoutMs = 5000);
  bool serverRunning() const { return ServerPid > 0; }
  int serverPid() const { return ServerPid; }

  // True while something listens on the port (loopback or any address).
  bool listening() const;
  // The address the listener is bound to, as the host shows it
  // ("127.0.0.1", "0.0.0.0"), or empty when nothing listens.
  std::string listenAddress() const;

private:
  uint16_t Port = 0;
  int ServerPid = -1;
  std::string ProgramPath; // the copy in the machine root
};

// The listener of this process on a thread of its own that runs a message
// loop, as the program's main thread would; the connection threads it
// starts are real CSrvThreads.
class InProcessServer {
public:
  InProcessServer() = default;
  ~InProcessServer() { stop(); }
  InProcessServer(const InProcessServer &) = delete;
  InProcessServer &operator=(const InProcessServer &) = delete;

  // Starts sockets and the listener; false with the listener's error text.
  bool start(std::string *Error = nullptr);
  // Closes every client window (as the program does when it quits), waits
  // (bounded) until all connections ended, stops the listener and the thread.
  void stop();

private:
  std::thread Thread;
  unsigned long ThreadId = 0;
};

// A TCP port of the loopback network that nothing uses at the moment.
uint16_t freePort();

} // namespace tvserver::test
