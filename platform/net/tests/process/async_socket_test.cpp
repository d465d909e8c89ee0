// CAsyncSocket on the loopback network: notifications arrive as virtual
// calls on the thread that owns the socket, through its message loop.
#include "support/net_fixture.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavisk::net::test {
namespace {

// Collects what arrives and answers each complete line with "echo: line".
class EchoConnection : public CAsyncSocket {
public:
  void OnReceive(int Error) override {
    ReceiveErrors += Error != 0;
    char Buffer[64];
    int N = Receive(Buffer, sizeof(Buffer));
    if (N <= 0)
      return;
    Pending.append(Buffer, static_cast<size_t>(N));
    for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
      std::string Reply = "echo: " + Pending.substr(0, End + 1);
      Pending.erase(0, End + 1);
      Send(Reply.data(), static_cast<int>(Reply.size()));
    }
  }
  void OnClose(int Error) override {
    ++Closes;
    CloseError = Error;
  }
  std::string Pending;
  int ReceiveErrors = 0;
  int Closes = 0;
  int CloseError = -1;
};

class Listener : public CAsyncSocket {
public:
  void OnAccept(int Error) override {
    ASSERT_EQ(Error, 0);
    auto C = std::make_unique<EchoConnection>();
    if (Accept(*C))
      Accepted.push_back(std::move(C));
  }
  std::vector<std::unique_ptr<EchoConnection>> Accepted;
};

class Client : public CAsyncSocket {
public:
  void OnConnect(int Error) override {
    ++Connects;
    ConnectError = Error;
  }
  void OnSend(int) override { ++SendReady; }
  void OnReceive(int) override {
    char Buffer[256];
    int N = Receive(Buffer, sizeof(Buffer));
    if (N > 0)
      Received.append(Buffer, static_cast<size_t>(N));
  }
  void OnClose(int Error) override {
    ++Closes;
    CloseError = Error;
  }
  int Connects = 0;
  int ConnectError = -1;
  int SendReady = 0;
  int Closes = 0;
  int CloseError = -1;
  std::string Received;
};

class AsyncSocketTest : public NetTest {
protected:
  // A listener on 127.0.0.1 and an ephemeral port.
  void listen(Listener &L) {
    // Every event selected: accepted sockets start with the same selection.
    ASSERT_TRUE(L.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(L.Listen());
    std::string Address;
    ASSERT_TRUE(L.GetSockName(Address, Port));
    EXPECT_EQ(Address, "127.0.0.1");
    ASSERT_NE(Port, 0u);
  }
  // Connects C to the listener and waits until both sides know it.
  void connect(Client &C, Listener &L) {
    ASSERT_TRUE(C.Create());
    if (!C.Connect("127.0.0.1", Port)) {
      ASSERT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    }
    ASSERT_TRUE(pumpUntil([&] { return C.Connects == 1 && L.Accepted.size() == 1; }));
    ASSERT_EQ(C.ConnectError, 0);
  }
  UINT Port = 0;
};

TEST_F(AsyncSocketTest, ListenerAndClientExchangeLines) {
  Listener L;
  listen(L);
  Client C;
  connect(C, L);

  const std::string Lines = "hello\nworld\n";
  ASSERT_EQ(C.Send(Lines.data(), static_cast<int>(Lines.size())), static_cast<int>(Lines.size()));
  ASSERT_TRUE(pumpUntil([&] { return C.Received.size() >= 24; }));
  EXPECT_EQ(C.Received, "echo: hello\necho: world\n");
  EXPECT_GE(C.SendReady, 1) << "a connected socket is told it may send";
  EXPECT_EQ(L.Accepted[0]->ReceiveErrors, 0);

  // Each side names the other.
  std::string ClientAddress, PeerOfServer, ServerAddress, PeerOfClient;
  UINT ClientPort = 0, PeerOfServerPort = 0, ServerPort = 0, PeerOfClientPort = 0;
  ASSERT_TRUE(C.GetSockName(ClientAddress, ClientPort));
  ASSERT_TRUE(C.GetPeerName(PeerOfClient, PeerOfClientPort));
  ASSERT_TRUE(L.Accepted[0]->GetSockName(ServerAddress, ServerPort));
  ASSERT_TRUE(L.Accepted[0]->GetPeerName(PeerOfServer, PeerOfServerPort));
  EXPECT_EQ(PeerOfServer, "127.0.0.1");
  EXPECT_EQ(PeerOfServerPort, ClientPort);
  EXPECT_EQ(PeerOfClientPort, Port);
  EXPECT_EQ(ServerPort, Port);
}

TEST_F(AsyncSocketTest, EveryWaitingConnectionIsAcceptedOneNotificationAtATime) {
  Listener L;
  listen(L);
  // Three connections wait before the listener's thread looks: one
  // notification, and each Accept enables the next.
  Client C[3];
  for (Client &One : C) {
    ASSERT_TRUE(One.Create());
    One.Connect("127.0.0.1", Port);
  }
  ASSERT_TRUE(pumpUntil([&] { return L.Accepted.size() == 3; }));
  ASSERT_TRUE(pumpUntil([&] { return C[0].Connects + C[1].Connects + C[2].Connects == 3; }));
  for (const Client &One : C)
    EXPECT_EQ(One.ConnectError, 0);
}

// A connection that arrives while the listener's thread has a full queue
// is still accepted once the thread catches up: the notice is not lost.
TEST_F(AsyncSocketTest, AConnectionArrivingAtAFullQueueIsStillAccepted) {
  Listener L;
  listen(L);
  int Posted = 0;
  while (PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0))
    ++Posted;
  ASSERT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
  ASSERT_GT(Posted, 0);
  Client C;
  ASSERT_TRUE(C.Create());
  C.Connect("127.0.0.1", Port);
  // The connection is made on the host meanwhile; its notice finds the
  // queue full.
  Sleep(300);
  MSG M;
  int Taken = 0;
  while (PeekMessage(&M, nullptr, WM_USER, WM_USER, PM_REMOVE))
    ++Taken;
  EXPECT_EQ(Taken, Posted);
  EXPECT_TRUE(pumpUntil([&] { return L.Accepted.size() == 1; })) << "the accept notice was lost";
}

TEST_F(AsyncSocketTest, PeerCloseComesOnceAfterTheLastBytes) {
  // The server reads one byte per notification, so its FD_READ must come
  // again after every Receive, and FD_CLOSE only once all bytes were read.
  class SlowReader : public CAsyncSocket {
  public:
    void OnReceive(int) override {
      char Byte;
      if (Receive(&Byte, 1) == 1)
        Got += Byte;
    }
    void OnClose(int Error) override {
      ++Closes;
      CloseError = Error;
      GotAtClose = Got;
    }
    std::string Got, GotAtClose;
    int Closes = 0;
    int CloseError = -1;
  };
  class SlowListener : public CAsyncSocket {
  public:
    void OnAccept(int) override { Accept(Reader); }
    SlowReader Reader;
  } L;
  ASSERT_TRUE(L.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
  ASSERT_TRUE(L.Listen());
  std::string Ignored;
  ASSERT_TRUE(L.GetSockName(Ignored, Port));

  Client C;
  ASSERT_TRUE(C.Create());
  C.Connect("127.0.0.1", Port);
  ASSERT_TRUE(pumpUntil([&] { return C.Connects == 1 && L.Reader.m_hSocket != INVALID_SOCKET; }));
  ASSERT_EQ(C.Send("0123456789", 10), 10);
  C.Close();

  ASSERT_TRUE(pumpUntil([&] { return L.Reader.Closes > 0; }));
  EXPECT_EQ(L.Reader.GotAtClose, "0123456789");
  EXPECT_EQ(L.Reader.CloseError, 0) << "a graceful close carries no error";
  // Nothing more comes after the close.
  pumpUntil([] { return false; }, 200);
  EXPECT_EQ(L.Reader.Closes, 1);
}

TEST_F(AsyncSocketTest, ResetByPeerReportsTheReset) {
  Listener L;
  listen(L);
  Client C;
  connect(C, L);
  // A zero linger time makes the close abortive.
  linger Abort{1, 0};
  ASSERT_TRUE(L.Accepted[0]->SetSockOpt(SO_LINGER, &Abort, sizeof(Abort)));
  L.Accepted[0]->Close();
  ASSERT_TRUE(pumpUntil([&] { return C.Closes > 0; }));
  EXPECT_EQ(C.CloseError, WSAECONNRESET);
}

TEST_F(AsyncSocketTest, RefusedConnectIsReportedThroughOnConnect) {
  Client C;
  ASSERT_TRUE(C.Create());
  if (!C.Connect("127.0.0.1", unusedPort())) {
    ASSERT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  }
  ASSERT_TRUE(pumpUntil([&] { return C.Connects > 0; }));
  EXPECT_EQ(C.ConnectError, WSAECONNREFUSED);
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(C.Connects, 1);
  EXPECT_EQ(C.Closes, 0) << "a connection that never existed does not close";
}

TEST_F(AsyncSocketTest, DetachedSocketNotifiesTheThreadThatAttachesIt) {
  // The listening thread accepts into a temporary object and hands the
  // handle to another thread, which attaches it and serves it there.
  class HandOff : public CAsyncSocket {
  public:
    void OnAccept(int) override {
      CAsyncSocket Temporary;
      if (Accept(Temporary))
        Handed = Temporary.Detach();
    }
    std::atomic<SOCKET> Handed{INVALID_SOCKET};
  } L;
  ASSERT_TRUE(L.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
  ASSERT_TRUE(L.Listen());
  std::string Ignored;
  ASSERT_TRUE(L.GetSockName(Ignored, Port));

  std::atomic<DWORD> HandlerThread{0};
  std::atomic<bool> Stop{false};
  DWORD WorkerId = 0;
  std::atomic<bool> WorkerReady{false};
  std::thread Worker([&] {
    WorkerId = GetCurrentThreadId();
    class Served : public EchoConnection {
    public:
      void OnReceive(int Error) override {
        *Thread = GetCurrentThreadId();
        EchoConnection::OnReceive(Error);
      }
      std::atomic<DWORD> *Thread = nullptr;
    } Connection;
    Connection.Thread = &HandlerThread;
    WorkerReady = true;
    pumpUntil([&] { return L.Handed.load() != INVALID_SOCKET; });
    ASSERT_TRUE(Connection.Attach(L.Handed.load()));
    pumpUntil([&] { return Stop.load(); }, 10000);
  });
  pumpUntil([&] { return WorkerReady.load(); });

  Client C;
  ASSERT_TRUE(C.Create());
  C.Connect("127.0.0.1", Port);
  ASSERT_TRUE(pumpUntil([&] { return C.Connects > 0; }));
  ASSERT_EQ(C.Send("ping\n", 5), 5);
  bool Echoed = pumpUntil([&] { return C.Received.find("echo: ping\n") != std::string::npos; });
  Stop = true;
  Worker.join();
  ASSERT_TRUE(Echoed);
  EXPECT_EQ(HandlerThread.load(), WorkerId);
}

// A notice posted to the listening thread before the accepted socket moved
// to another thread never runs the new owner's handlers on the old thread.
TEST_F(AsyncSocketTest, NoticesLeftOnTheOldThreadAreDropped) {
  // Records the thread of every read notice and leaves the bytes unread, so
  // that each notice still finds them pending.
  class Watched : public CAsyncSocket {
  public:
    void OnReceive(int) override {
      std::lock_guard<std::mutex> Guard(Lock);
      Threads.push_back(GetCurrentThreadId());
    }
    std::mutex Lock;
    std::vector<DWORD> Threads;
  } Connection;
  std::atomic<SOCKET> Handed{INVALID_SOCKET};
  std::atomic<bool> Attached{false}, Stop{false};
  DWORD WorkerId = 0;
  std::thread Worker([&] {
    WorkerId = GetCurrentThreadId();
    while (Handed.load() == INVALID_SOCKET)
      Sleep(1);
    EXPECT_TRUE(Connection.Attach(Handed.load(), FD_READ | FD_CLOSE));
    Attached = true;
    pumpUntil([&] { return Stop.load(); }, 10000);
  });

  // The listener selects everything, so the accepted socket starts with read
  // notices to this thread; one is posted before the hand-off.
  class HandOff : public CAsyncSocket {
  public:
    void OnAccept(int) override {
      CAsyncSocket Temporary;
      if (!Accept(Temporary))
        return;
      Sleep(100);
      *Handed = Temporary.Detach();
      while (!Attached->load())
        Sleep(1);
    }
    std::atomic<SOCKET> *Handed = nullptr;
    std::atomic<bool> *Attached = nullptr;
  } L;
  L.Handed = &Handed;
  L.Attached = &Attached;
  ASSERT_TRUE(L.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
  ASSERT_TRUE(L.Listen());
  std::string Ignored;
  ASSERT_TRUE(L.GetSockName(Ignored, Port));
  SOCKET Peer = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in To = loopback(static_cast<USHORT>(Port));
  ASSERT_EQ(::connect(Peer, reinterpret_cast<sockaddr *>(&To), sizeof(To)), 0);
  ASSERT_EQ(::send(Peer, "ping\n", 5, 0), 5);

  pumpUntil([&] { return Attached.load(); });
  pumpUntil([] { return false; }, 300); // the stale notice is served here
  Stop = true;
  Worker.join();
  closesocket(Peer);
  std::lock_guard<std::mutex> Guard(Connection.Lock);
  ASSERT_FALSE(Connection.Threads.empty()) << "the new thread was told of the bytes";
  for (DWORD Thread : Connection.Threads)
    EXPECT_EQ(Thread, WorkerId);
  Connection.Close();
}

// The raw notification rules, seen as the messages a window receives.
TEST_F(AsyncSocketTest, ReadNotificationWaitsForTheNextRecv) {
  RecordingWindow W;
  const UINT Notify = WM_USER + 25;
  SOCKET Receiver = socket(AF_INET, SOCK_DGRAM, 0);
  SOCKET Sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in A = loopback();
  ASSERT_EQ(bind(Receiver, reinterpret_cast<sockaddr *>(&A), sizeof(A)), 0);
  A.sin_port = htons(boundPort(Receiver));
  ASSERT_EQ(WSAAsyncSelect(Receiver, W.handle(), Notify, FD_READ), 0);
  for (int I = 0; I < 3; ++I)
    ASSERT_EQ(sendto(Sender, "abc", 3, 0, reinterpret_cast<sockaddr *>(&A), sizeof(A)), 3);

  ASSERT_TRUE(pumpUntil([&] { return !W.Messages.empty(); }));
  pumpUntil([] { return false; }, 150);
  ASSERT_EQ(W.Messages.size(), 1u) << "three datagrams, no recv: one notification";
  EXPECT_EQ(W.Messages[0].message, Notify);
  EXPECT_EQ(static_cast<SOCKET>(W.Messages[0].wParam), Receiver);
  EXPECT_EQ(WSAGETSELECTEVENT(W.Messages[0].lParam), FD_READ);
  EXPECT_EQ(WSAGETSELECTERROR(W.Messages[0].lParam), 0);

  // The selection made the socket non-blocking, and keeps it so.
  u_long Off = 0;
  EXPECT_EQ(ioctlsocket(Receiver, FIONBIO, &Off), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  char Buffer[8];
  for (int Read = 1; Read <= 3; ++Read) {
    ASSERT_EQ(recv(Receiver, Buffer, sizeof(Buffer), 0), 3);
    size_t Expected = Read < 3 ? static_cast<size_t>(Read) + 1 : 3u;
    pumpUntil([&] { return W.Messages.size() >= Expected; }, 1000);
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(W.Messages.size(), Expected) << "after recv " << Read;
  }
  // Cancelling the selection stops the notifications.
  ASSERT_EQ(WSAAsyncSelect(Receiver, W.handle(), 0, 0), 0);
  sendto(Sender, "abc", 3, 0, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  pumpUntil([] { return false; }, 150);
  EXPECT_EQ(W.Messages.size(), 3u);
  closesocket(Receiver);
  closesocket(Sender);
}

} // namespace
} // namespace tavisk::net::test
