/*
 * Serves all connections from one thread that polls non-blocking sockets: each turn accepts at
 * most one client, reads at most one discovery datagram, takes a chunk from each open peer and
 * calls Poll. Bytes gather in a peer's Pending text until LF, then the line goes to the login
 * check or to a handler. Handlers run on that same thread, so one that blocks holds up every peer.
 * The mutex guards the handler table and the recorded lines, which the test's own thread uses as
 * well.
 */
#include "common/netline/testing/scripted_server.h"

#include "common/secret_digest.h"
#include "platform/kernel/kernel.h"

#include <chrono>
#include <memory>

namespace netline::test {

void ScriptedPeer::send(std::string_view Bytes) {
  while (!Bytes.empty() && m_Socket != INVALID_SOCKET) {
    int Sent = ::send(m_Socket, Bytes.data(), int(Bytes.size()), 0);
    // The socket is non-blocking, so a full send buffer shows up as WSAEWOULDBLOCK: wait and try
    // the same bytes again. Other errors drop the rest and leave the socket open.
    if (Sent == SOCKET_ERROR) {
      if (WSAGetLastError() != WSAEWOULDBLOCK)
        return;
      Sleep(1);
      continue;
    }
    Bytes.remove_prefix(size_t(Sent));
  }
}

void ScriptedPeer::line(std::string_view Text) {
  std::string Bytes(Text);
  Bytes += "\r\n";
  send(Bytes);
}

void ScriptedPeer::reply(std::initializer_list<std::string> Lines) {
  for (const std::string &L : Lines)
    line(L);
  line(".");
}

void ScriptedPeer::close() {
  if (m_Socket != INVALID_SOCKET)
    closesocket(m_Socket);
  // Marks the peer closed, so a second close does nothing and run() skips it from then on.
  m_Socket = INVALID_SOCKET;
}

static void nonBlocking(SOCKET S) {
  u_long On = 1;
  ioctlsocket(S, FIONBIO, &On);
}

ScriptedServer::ScriptedServer() {
  WSADATA Data;
  WSAStartup(MAKEWORD(2, 2), &Data);
  m_Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which asks the system for a free one; getsockname below reads back
  // the port it chose.
  bind(m_Listener, reinterpret_cast<sockaddr *>(&Address), sizeof(Address));
  listen(m_Listener, 5);
  int Length = sizeof(Address);
  getsockname(m_Listener, reinterpret_cast<sockaddr *>(&Address), &Length);
  m_Port = ntohs(Address.sin_port);
  nonBlocking(m_Listener);

  // The discovery responder listens on every address, as a server does, so
  // the loopback broadcast reaches it.
  m_Datagram = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Any{};
  Any.sin_family = AF_INET;
  Any.sin_port = htons(USHORT(m_Port));
  bind(m_Datagram, reinterpret_cast<sockaddr *>(&Any), sizeof(Any));
  nonBlocking(m_Datagram);

  // Started last, because run() uses both sockets at once.
  m_Thread = std::thread([this] { run(); });
}

void ScriptedServer::stop() {
  m_bStop = true;
  if (m_Thread.joinable())
    m_Thread.join();
}

ScriptedServer::~ScriptedServer() {
  // The thread must have ended before the sockets it polls are closed.
  stop();
  closesocket(m_Listener);
  closesocket(m_Datagram);
  WSACleanup();
}

void ScriptedServer::on(const std::string &Verb, Handler H) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_Handlers[Verb] = std::move(H);
}

std::vector<std::string> ScriptedServer::lines() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_Lines;
}

// Searches a fresh copy of the whole list each time, so a line that arrived before the call counts
// too, and the lock is not held while sleeping.
bool ScriptedServer::waitForLine(const std::string &Prefix) {
  for (int I = 0; I < 5000; ++I) {
    for (const std::string &L : lines())
      if (L.rfind(Prefix, 0) == 0)
        return true;
    Sleep(1);
  }
  return false;
}

void ScriptedServer::serveLine(ScriptedPeer &Peer, const std::string &Line) {
  if (!Peer.LoggedIn) {
    if (Line.rfind("Initialize", 0) != 0)
      return; // nothing but a login is answered before login
    std::string Expected = "Initialize P=" +
                           tavisk::computeLoginToken(tavisk::deriveServerKey(Password), Peer.PeerAddress);
    // A failed login leaves the peer connected, so it may try again. Login lines are not recorded
    // in m_Lines.
    Peer.LoggedIn = Line == Expected;
    Peer.reply({Peer.LoggedIn ? "Initialize OK" : "Initialize failed"});
    return;
  }
  // The handler is copied under the lock but called after its release, so it may call on() or
  // lines() itself without a deadlock.
  Handler H;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Lines.push_back(Line);
    size_t Best = 0;
    // With handlers for "Get" and "GetMemo", the line "GetMemo 5" goes to the second. Best starts
    // at 0 and the comparison is >=, so an empty verb can serve as a catch-all.
    for (const auto &[Verb, Candidate] : m_Handlers)
      if (Line.rfind(Verb, 0) == 0 && Verb.size() >= Best) {
        Best = Verb.size();
        H = Candidate;
      }
  }
  if (Line == "GetFunction" && !H) {
    Peer.reply({"Function: " + std::to_string(Function.load())});
    return;
  }
  if (H) {
    H(Peer, Line);
    return;
  }
  Peer.reply({});
}

void ScriptedServer::run() {
  // Held by pointer so that a peer keeps its address while the vector grows. Closed peers stay in
  // the list until the thread ends.
  std::vector<std::unique_ptr<ScriptedPeer>> Peers;
  while (!m_bStop) {
    bool Busy = false;
    sockaddr_in From{};
    int Length = sizeof(From);
    SOCKET Accepted = accept(m_Listener, reinterpret_cast<sockaddr *>(&From), &Length);
    if (Accepted != INVALID_SOCKET) {
      nonBlocking(Accepted);
      auto Peer = std::make_unique<ScriptedPeer>(Accepted);
      Peer->PeerAddress = ntohl(From.sin_addr.s_addr);
      Peers.push_back(std::move(Peer));
      ++m_nConnections;
      Busy = true;
    }
    char Buffer[4096];
    Length = sizeof(From);
    int Got = recvfrom(m_Datagram, Buffer, sizeof(Buffer), 0, reinterpret_cast<sockaddr *>(&From), &Length);
    if (Got > 0 && !Name.empty() && std::string(Buffer, size_t(Got)) == "Vidmora message: What is your name?") {
      std::string Answer = "Vidmora message: My name is " + Name;
      sendto(m_Datagram, Answer.data(), int(Answer.size()), 0, reinterpret_cast<sockaddr *>(&From),
             sizeof(From));
    }
    for (auto &Peer : Peers) {
      if (!Peer->isOpen())
        continue;
      Got = recv(Peer->socket(), Buffer, sizeof(Buffer), 0);
      // Zero means the client ended the connection. A negative result, as when no data is waiting,
      // leaves the peer for the next turn.
      if (Got == 0) {
        Peer->close();
        continue;
      }
      if (Got < 0)
        continue;
      Busy = true;
      // Checked for each byte, since a handler may close the peer in the middle of a chunk; the
      // lines after that are dropped.
      for (int I = 0; I < Got && Peer->isOpen(); ++I) {
        if (Buffer[I] == '\r')
          continue;
        if (Buffer[I] != '\n') {
          Peer->Pending += Buffer[I];
          continue;
        }
        std::string Line = std::move(Peer->Pending);
        Peer->Pending.clear();
        serveLine(*Peer, Line);
      }
    }
    if (Poll)
      Poll();
    if (!Busy)
      Sleep(1);
  }
  for (auto &Peer : Peers)
    Peer->close();
}

} // namespace netline::test
