// CSocket: blocking calls that keep the thread's messages moving.
#include "support/net_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tavisk::net::test {
namespace {

// Socket calls need WSAStartup first, so these tests derive from NetTest, which runs it before
// each body.
class BlockingSocketTest : public NetTest {};

// A peer on its own thread with plain blocking calls: accepts one
// connection and reads everything, slowly, until the stream ends.
class SlowPeer {
public:
  SlowPeer() {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    int Small = 16384;
    // Set before listen so that the accepted socket inherits the small buffer. Together with the
    // sender's 16384-byte SO_SNDBUF it keeps 3 MiB from fitting into the two buffers, so Send has
    // to wait for this reader.
    setsockopt(Listener, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char *>(&Small), sizeof(Small));
    sockaddr_in A = loopback();
    bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(Listener, 1);
    // loopback() left the port at 0, so bind picked a free one and its number is known only now.
    Port = boundPort(Listener);
  }
  ~SlowPeer() {
    if (Reader.joinable())
      Reader.join();
    closesocket(Listener);
  }
  // Reads in small pieces with a pause after each; calls AfterFirstRead once.
  void start(std::function<void()> AfterFirstRead) {
    // AfterFirstRead is captured by value because start returns while the reader still runs. It is
    // called on the reader's thread, not the test's.
    Reader = std::thread([this, AfterFirstRead] {
      SOCKET S = accept(Listener, nullptr, nullptr);
      if (S == INVALID_SOCKET)
        return;
      char Buffer[8192];
      for (;;) {
        int N = recv(S, Buffer, sizeof(Buffer), 0);
        if (N <= 0)
          break;
        Received.append(Buffer, static_cast<size_t>(N));
        // exchange returns the old value, so just the first read sees false and makes the call.
        if (!Told.exchange(true))
          AfterFirstRead();
        // Reads of at most 8192 bytes mean at least 384 rounds for 3 MiB, so the pauses alone
        // stretch the transfer past 115 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      closesocket(S);
      Done = true;
    });
  }
  SOCKET Listener;
  USHORT Port;
  std::thread Reader;
  std::string Received;
  std::atomic<bool> Told{false};
  std::atomic<bool> Done{false};
};

TEST_F(BlockingSocketTest, LargeSendCompletesWhileThePostedMessagesAreServed) {
  SlowPeer Peer;
  RecordingWindow W;
  const UINT Poke = WM_USER + 7;
  std::atomic<bool> Sending{false};
  bool ServedDuringSend = false;
  // Runs on the test's thread, which created the window. Sending is true only around Send, so a
  // Poke dispatched after Send returned would store false here.
  W.OnMessage = [&](const MSG &M) {
    if (M.message == Poke)
      ServedDuringSend = Sending.load();
  };
  // The peer gets its first bytes only once Send has begun, so Poke cannot be queued before
  // Sending is true.
  Peer.start([&] { PostMessage(W.handle(), Poke, 0, 0); });

  CSocket S;
  ASSERT_TRUE(S.Create());
  int Small = 16384;
  ASSERT_TRUE(S.SetSockOpt(SO_SNDBUF, &Small, sizeof(Small)));
  ASSERT_TRUE(S.Connect("127.0.0.1", Peer.Port)) << CAsyncSocket::GetLastError();

  std::string Data(3 * 1024 * 1024, '\0');
  // I * 7 alone repeats every 256 bytes; I / 4093 shifts the pattern so that displaced blocks
  // show. Byte 0 is 0, but byte 4096 is 28672 + 1, which is cut to 1.
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<char>(I * 7 + I / 4093);
  Sending = true;
  int Sent = S.Send(Data.data(), static_cast<int>(Data.size()));
  Sending = false;
  ASSERT_EQ(Sent, static_cast<int>(Data.size()));
  EXPECT_TRUE(ServedDuringSend) << "the loop kept serving messages while the send waited";
  ASSERT_EQ(W.Messages.size(), 1u);

  S.Close();
  ASSERT_TRUE(pumpUntil([&] { return Peer.Done.load(); }));
  // Received is a plain string that the reader's thread fills, so it is compared only after the
  // join. The destructor then finds nothing left to join.
  Peer.Reader.join();
  EXPECT_TRUE(Peer.Received == Data) << "bytes lost or out of order";
}

TEST_F(BlockingSocketTest, ReceiveWaitsForBytesAndHoldsOtherNotifications) {
  // A CAsyncSocket of the same thread gets its notification after the
  // blocking call, never inside it.
  class Watched : public CAsyncSocket {
  public:
    void OnReceive(int) override {
      // Sampled at delivery: true would mean that the notification arrived from within the
      // blocking call of S.
      InsideBlocking = Blocked && Blocked->IsBlocking();
      ++Calls;
      char B[16];
      Receive(B, sizeof(B));
    }
    CSocket *Blocked = nullptr;
    bool InsideBlocking = false;
    int Calls = 0;
  } Other;
  ASSERT_TRUE(Other.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  std::string Ignored;
  UINT OtherPort = 0;
  ASSERT_TRUE(Other.GetSockName(Ignored, OtherPort));

  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  listen(Listener, 1);
  USHORT Port = boundPort(Listener);

  // The datagram leaves before the 100 ms pause, so the notification for Other falls due while S
  // still waits for "late". The later 50 ms pause keeps the stream open for a while after those
  // four bytes.
  std::thread Peer([&] {
    SOCKET S = accept(Listener, nullptr, nullptr);
    SOCKET D = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in To = loopback(static_cast<USHORT>(OtherPort));
    sendto(D, "x", 1, 0, reinterpret_cast<sockaddr *>(&To), sizeof(To));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(S, "late", 4, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    closesocket(D);
    closesocket(S);
  });

  CSocket S;
  Other.Blocked = &S;
  ASSERT_TRUE(S.Create());
  ASSERT_TRUE(S.Connect("127.0.0.1", Port));
  char Buffer[16];
  int N = S.Receive(Buffer, sizeof(Buffer));
  ASSERT_EQ(N, 4);
  EXPECT_EQ(std::string(Buffer, 4), "late");
  EXPECT_EQ(Other.Calls, 0) << "held while the receive blocked";
  ASSERT_TRUE(pumpUntil([&] { return Other.Calls > 0; }));
  EXPECT_FALSE(Other.InsideBlocking);

  // The peer's close ends the next blocking receive with 0.
  EXPECT_EQ(S.Receive(Buffer, sizeof(Buffer)), 0);
  Peer.join();
  closesocket(Listener);
}

TEST_F(BlockingSocketTest, CancelledOrRefusedCallsFail) {
  CSocket Refused;
  ASSERT_TRUE(Refused.Create());
  EXPECT_FALSE(Refused.Connect("127.0.0.1", unusedPort()));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNREFUSED);

  // A receive that nothing answers ends when a handler cancels it.
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  listen(Listener, 1);
  CSocket S;
  ASSERT_TRUE(S.Create());
  ASSERT_TRUE(S.Connect("127.0.0.1", boundPort(Listener)));
  RecordingWindow W;
  // The message is posted after Connect has returned and stays queued until the wait inside
  // Receive dispatches it, so the cancel lands in the blocking call. The listen backlog completes
  // the connection without an accept, and no bytes ever come.
  W.OnMessage = [&](const MSG &) { S.CancelBlockingCall(); };
  PostMessage(W.handle(), WM_USER + 1, 0, 0);
  char Buffer[4];
  EXPECT_EQ(S.Receive(Buffer, sizeof(Buffer)), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINTR);
  EXPECT_FALSE(S.IsBlocking());
  closesocket(Listener);
}

TEST_F(BlockingSocketTest, OnMessagePendingCanPutATimeLimitOnAReceive) {
  class Limited : public CSocket {
  public:
    Limited() { m_nTimeOut = 30; }
    BOOL OnMessagePending() override {
      // Calls is not reset between Connect and Receive, so the count of 3 checked below covers
      // both.
      if (++Calls == 3)
        CancelBlockingCall();
      return FALSE;
    }
    int Calls = 0;
  };
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  listen(Listener, 1);
  Limited S;
  ASSERT_TRUE(S.Create());
  ASSERT_TRUE(S.Connect("127.0.0.1", boundPort(Listener)));
  auto Start = std::chrono::steady_clock::now();
  char Buffer[4];
  EXPECT_EQ(S.Receive(Buffer, sizeof(Buffer)), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINTR);
  EXPECT_EQ(S.Calls, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  closesocket(Listener);
}

TEST_F(BlockingSocketTest, ClosingASocketWakesTheThreadBlockedOnIt) {
  StreamPair P = connectedPair();
  ASSERT_NE(P.Server, INVALID_SOCKET);
  std::atomic<bool> Returned{false};
  // Starts at 1 so that the final check for 0 or less can pass only with a value that recv
  // returned.
  int Result = 1;
  std::thread Reader([&] {
    char B[4];
    Result = recv(P.Server, B, sizeof(B), 0);
    Returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Returned.load());
  ASSERT_EQ(closesocket(P.Server), 0);
  // Polls for at most 200 times 10 ms, about 2 seconds, so that join is reached only once recv has
  // returned.
  for (int I = 0; I < 200 && !Returned.load(); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Returned.load()) << "the blocked recv never returned";
  Reader.join();
  EXPECT_LE(Result, 0);
  // The handle is gone for every later call.
  char B[4];
  // P.Server still holds the old handle value, which no longer names a socket.
  EXPECT_EQ(recv(P.Server, B, sizeof(B), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  closesocket(P.Client);
}

} // namespace
} // namespace tavisk::net::test
