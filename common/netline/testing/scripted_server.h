// A small line-protocol peer for the tests of the protocol's clients (the
// database's network client, the network source filter), on 127.0.0.1 and a
// free port, run by a thread of its own. It logs connections in with the
// same token check as the real server and hands every later line to the
// handler of the longest verb that begins the line; a line without a handler
// gets "." alone. Handlers answer, trickle, fall silent, close or misbehave.
// A datagram responder on the same port number answers discovery questions.
#pragma once

#include "platform/net/net.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netline::test {

class ScriptedPeer {
public:
  explicit ScriptedPeer(SOCKET Socket) : m_Socket(Socket) {}
  // Sends bytes as they are, all of them.
  void send(std::string_view Bytes);
  // Each line with CR LF, then the closing ".".
  void reply(std::initializer_list<std::string> Lines);
  void line(std::string_view Text);
  void close();
  bool isOpen() const { return m_Socket != INVALID_SOCKET; }
  SOCKET socket() const { return m_Socket; }
  uint32_t PeerAddress = 0;
  bool LoggedIn = false;
  std::string Pending;

private:
  SOCKET m_Socket;
};

class ScriptedServer {
public:
  using Handler = std::function<void(ScriptedPeer &, const std::string &Line)>;

  ScriptedServer();
  ~ScriptedServer();

  unsigned port() const { return m_Port; }
  // Ends the server's thread (also done by the destructor); a helper that
  // handlers or Poll point into stops the server before it goes.
  void stop();
  // The handler of lines that begin with Verb (set before the client talks).
  void on(const std::string &Verb, Handler H);
  // Every line received after login, in order.
  std::vector<std::string> lines();
  // Waits up to 5 s until a line beginning with Prefix arrived.
  bool waitForLine(const std::string &Prefix);
  int connections() const { return m_nConnections; }
  // The server's password; clients log in with it or its key.
  std::string Password = "secret";
  // The name the discovery responder answers with (empty: no answer).
  std::string Name = "SCRIPTED";
  std::atomic<uint32_t> Function{0x280};
  // Called on the server's thread at every turn of its loop (set before the
  // client talks): data channels are served from here.
  std::function<void()> Poll;

private:
  void run();
  void serveLine(ScriptedPeer &Peer, const std::string &Line);
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  SOCKET m_Listener = INVALID_SOCKET;
  SOCKET m_Datagram = INVALID_SOCKET;
  unsigned m_Port = 0;
  std::mutex m_Mutex;
  std::map<std::string, Handler> m_Handlers;
  std::vector<std::string> m_Lines;
  std::atomic<int> m_nConnections{0};
};

} // namespace netline::test
