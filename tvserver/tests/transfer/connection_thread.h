// The server side of a transfer test: a connection thread with its own
// message loop (the data ports are notified there), a database client
// window registered as the server registers each connection, and a
// scripted stand-in of the command connection that collects every line the
// verbs send.
#pragma once

#include "tvserver/connection.h"
#include "tvserver/transfer/transfer_state.h"
#include "tvserver/verbs.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvserver::transfertest {

class ScriptedConnection : public Connection {
public:
  explicit ScriptedConnection(HWND Window) : Window(Window) {}

  void sendLine(std::string_view Text) override;
  void argumentError(ArgumentError Kind) override;
  void databaseError(uint32_t Code) override;
  void writeError(uint32_t Code) override;
  void log(std::string_view Text) override;
  HWND databaseClient() const override { return Window; }
  uint32_t peerAddress() const override { return 0x7F000001; }
  bool loggedIn() const override { return true; }
  TransferState &transfer() override { return Transfer; }
  CatalogueState &catalogue() override;
  InstallerState &installer() override;

  size_t lineCount();
  std::vector<std::string> linesFrom(size_t First);
  // Waits until Text is one of the lines from First on; false after TimeoutMs.
  bool waitForLine(const std::string &Text, size_t First, unsigned TimeoutMs);
  std::vector<std::string> logLines();

  TransferState Transfer;

private:
  HWND Window;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> Lines;
  std::vector<std::string> Logs;
};

class ConnectionThread {
public:
  ConnectionThread();
  // Ends the connection's transfer state, closes the database client and
  // stops the thread.
  ~ConnectionThread();
  ConnectionThread(const ConnectionThread &) = delete;
  ConnectionThread &operator=(const ConnectionThread &) = delete;

  // Runs Task on the connection thread and waits for it.
  void run(const std::function<void()> &Task);
  // Runs one verb there; the lines it sent.
  std::vector<std::string> request(VerbHandler Verb, const std::string &Args);
  // The same, for a verb with exactly one reply line ("" when none).
  std::string requestLine(VerbHandler Verb, const std::string &Args);

  ScriptedConnection &connection() { return *Conn; }
  HWND window() const { return Window; }
  bool registered() const { return Registered; }

private:
  void loop();

  std::thread Thread;
  DWORD ThreadId = 0;
  HWND Window = nullptr;
  bool Registered = false;
  ScriptedConnection *Conn = nullptr;
};

} // namespace tvserver::transfertest
