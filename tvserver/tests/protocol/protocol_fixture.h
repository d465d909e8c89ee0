// The command side's tests run the listener in the test process (its own
// thread with a message loop), so they can look at the shared counts and the
// connection log directly. Clients connect from 127.0.0.2 and up when the
// server must see a peer that is not itself.
#pragma once

#include "tvserver/app/app_state.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/tests/support/server_process.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tvserver::test {

class ProtocolTest : public ServerTest {
protected:
  void TearDown() override {
    Server.stop();
    ServerTest::TearDown();
  }

  void startListener() {
    std::string Error;
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
      if (Server.start(&Error))
        return;
      choosePort(); // taken meanwhile by a test running beside this one
    }
    FAIL() << Error;
  }

  // A connected client; the test fails when it cannot connect.
  void connect(CommandClient &C, const std::string &Source = {}) {
    ASSERT_TRUE(C.connect(port(), Source)) << "cannot connect from " << Source;
  }

  // True once the server serves C: its connection thread answers "echo".
  static bool served(CommandClient &C) {
    return C.sendLine("echo") && C.readLine() == std::optional<std::string>("ECHO OFF");
  }

  // Polls Condition until it holds or TimeoutMs passed.
  static bool eventually(const std::function<bool()> &Condition, int TimeoutMs = 10000) {
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
      if (std::chrono::steady_clock::now() >= End)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Every connection-log line written so far, without the time prefix.
  static std::vector<std::string> drainLog() {
    std::vector<std::string> Lines;
    std::string Line;
    while (takeLogLine(&Line)) {
      size_t End = Line.find("] ");
      Lines.push_back(End == std::string::npos ? Line : Line.substr(End + 2));
    }
    return Lines;
  }

  InProcessServer Server;
};

} // namespace tvserver::test
