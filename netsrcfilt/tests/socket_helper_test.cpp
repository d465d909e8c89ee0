// The socket helper's timed waits on a loopback connection: a receive with
// nothing to take ends after its time-out, a closed peer is told apart from
// silence, and a second Create keeps the socket it has.
#include "netsrcfilt/socket_helper.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace netsrc {
namespace {

class SocketHelperTest : public tavisk::testing::TempMachineRoot {};

TEST_F(SocketHelperTest, WaitsEndOnTimeAndAClosedPeerIsNotSilence) {
  WSADATA Data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &Data), 0);
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A)), 0);
  ASSERT_EQ(listen(Listener, 1), 0);
  int Length = sizeof(A);
  getsockname(Listener, reinterpret_cast<sockaddr *>(&A), &Length);

  CSocketHelper Helper;
  ASSERT_TRUE(Helper.Create(SOCK_STREAM));
  EXPECT_FALSE(Helper.Create(SOCK_STREAM)) << "a second socket while one is held";
  sockaddr_in Address;
  ASSERT_TRUE(CSocketHelper::MakeAddress("127.0.0.1", ntohs(A.sin_port), &Address));
  EXPECT_FALSE(CSocketHelper::MakeAddress("127.0.0.1", 0, &Address));
  ASSERT_TRUE(CSocketHelper::MakeAddress("127.0.0.1", ntohs(A.sin_port), &Address));
  ASSERT_TRUE(Helper.Connect(Address));
  SOCKET Peer = accept(Listener, nullptr, nullptr);
  ASSERT_NE(Peer, INVALID_SOCKET);

  char Buffer[64];
  DWORD Start = GetTickCount();
  EXPECT_EQ(Helper.Receive(Buffer, sizeof(Buffer), 10), 0);
  EXPECT_GE(GetTickCount() - Start, 5u);
  EXPECT_FALSE(Helper.peerClosed());

  EXPECT_EQ(Helper.Send("ping\n", 5, 1000), 5);
  ASSERT_EQ(recv(Peer, Buffer, sizeof(Buffer), 0), 5);
  ASSERT_EQ(send(Peer, "abc", 3, 0), 3);
  EXPECT_EQ(Helper.Receive(Buffer, sizeof(Buffer), 1000), 3);

  // A drain ends only after its silence, with what came before it gone.
  ASSERT_EQ(send(Peer, "xyz", 3, 0), 3);
  Start = GetTickCount();
  EXPECT_TRUE(Helper.Drain(100, 5000));
  EXPECT_GE(GetTickCount() - Start, 90u);
  EXPECT_EQ(Helper.Receive(Buffer, sizeof(Buffer), 10), 0);

  // A peer that never stops sending ends the drain at its limit, not never.
  std::atomic<bool> Sending{true};
  // Without blocking, so that the sender sees its stop with the buffers full.
  u_long On = 1;
  ioctlsocket(Peer, FIONBIO, &On);
  std::thread Sender([&] {
    const char Block[4096] = {};
    while (Sending)
      if (send(Peer, Block, sizeof(Block), 0) <= 0)
        Sleep(1);
  });
  Start = GetTickCount();
  EXPECT_FALSE(Helper.Drain(100, 300));
  const DWORD Took = GetTickCount() - Start;
  Sending = false;
  Sender.join();
  EXPECT_GE(Took, 300u);
  EXPECT_LT(Took, 2000u);
  EXPECT_TRUE(Helper.Drain(20, 5000));
  On = 0;
  ioctlsocket(Peer, FIONBIO, &On);

  closesocket(Peer);
  Start = GetTickCount();
  while (!Helper.peerClosed() && GetTickCount() - Start < 2000)
    Helper.Receive(Buffer, sizeof(Buffer), 10);
  EXPECT_TRUE(Helper.peerClosed());
  EXPECT_TRUE(Helper.Close());
  EXPECT_FALSE(Helper.isOpen());
  EXPECT_FALSE(Helper.Drain(10, 10)) << "no socket";
  closesocket(Listener);
  WSACleanup();
}

} // namespace
} // namespace netsrc
