// Test support for the net family: a temporary machine root per test
// process (windows need one), sockets started per test, a message pump with
// a deadline, and a window that records the messages it gets.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tavisk::net::test {

// Pumps this thread's messages until Done() is true or TimeoutMs passes.
inline bool pumpUntil(const std::function<bool()> &Done, int TimeoutMs = 10000) {
  return tavisk::testing::pumpUntil(static_cast<DWORD>(TimeoutMs), Done);
}

// A hidden window of this thread that keeps every message it is given.
class RecordingWindow {
public:
  RecordingWindow();
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow &) = delete;
  RecordingWindow &operator=(const RecordingWindow &) = delete;

  HWND handle() const { return Window; }
  std::vector<MSG> Messages;
  // Called for each message after it was recorded.
  std::function<void(const MSG &)> OnMessage;

private:
  static LRESULT CALLBACK proc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  HWND Window = nullptr;
};

// Starts the sockets for each test and stops them after it.
class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    WSADATA Data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &Data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// 127.0.0.1 and a port, ready for bind, connect or sendto.
sockaddr_in loopback(USHORT Port = 0);
// The port a socket is bound to (host order).
USHORT boundPort(SOCKET Socket);
// Two connected stream sockets on the loopback network, made with blocking
// calls on this thread (Server is the accepted one).
struct StreamPair {
  SOCKET Client = INVALID_SOCKET;
  SOCKET Server = INVALID_SOCKET;
};
StreamPair connectedPair();
// A loopback port on which nothing listens (it was bound a moment ago).
USHORT unusedPort();

} // namespace tavisk::net::test
