// Datagrams on the loopback network: a round trip, and the broadcast
// question that servers answer.
#include "support/net_fixture.h"

#include <cstdlib>

namespace tavisk::net::test {
namespace {

class DatagramTest : public NetTest {};

class Responder : public CAsyncSocket {
public:
  void OnReceive(int) override {
    char Buffer[256];
    std::string From;
    UINT FromPort = 0;
    int N = ReceiveFrom(Buffer, 255, From, FromPort);
    if (N <= 0)
      return;
    Questions.emplace_back(Buffer, static_cast<size_t>(N));
    Senders.push_back(From);
    std::string Answer = "answer to " + Questions.back();
    SendTo(Answer.data(), static_cast<int>(Answer.size()), FromPort, From.c_str());
  }
  std::vector<std::string> Questions, Senders;
};

class Asker : public CAsyncSocket {
public:
  void OnReceive(int) override {
    char Buffer[256];
    int N = Receive(Buffer, sizeof(Buffer));
    if (N > 0)
      Answers.emplace_back(Buffer, static_cast<size_t>(N));
  }
  std::vector<std::string> Answers;
};

TEST_F(DatagramTest, RoundTripOnLoopback) {
  Responder R;
  ASSERT_TRUE(R.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  std::string Address;
  UINT Port = 0;
  ASSERT_TRUE(R.GetSockName(Address, Port));

  Asker A;
  ASSERT_TRUE(A.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  ASSERT_EQ(A.SendTo("ping", 4, Port, "127.0.0.1"), 4);
  ASSERT_TRUE(pumpUntil([&] { return !A.Answers.empty(); }));
  EXPECT_EQ(A.Answers[0], "answer to ping");
  EXPECT_EQ(R.Senders[0], "127.0.0.1");
}

TEST_F(DatagramTest, AnEmptyDatagramDoesNotStopTheNotifications) {
  class Counter : public CAsyncSocket {
  public:
    void OnReceive(int) override {
      char Buffer[16];
      int N = Receive(Buffer, sizeof(Buffer));
      if (N >= 0)
        Sizes.push_back(N);
    }
    std::vector<int> Sizes;
  } R;
  ASSERT_TRUE(R.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  sockaddr_in To = loopback(boundPort(R));
  SOCKET S = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_EQ(sendto(S, "", 0, 0, reinterpret_cast<sockaddr *>(&To), sizeof(To)), 0);
  ASSERT_EQ(sendto(S, "abc", 3, 0, reinterpret_cast<sockaddr *>(&To), sizeof(To)), 3);
  ASSERT_TRUE(pumpUntil([&] { return R.Sizes.size() == 2; }, 3000));
  EXPECT_EQ(R.Sizes, (std::vector<int>{0, 3}));
  closesocket(S);
}

TEST_F(DatagramTest, BroadcastQuestionReachesTheResponderOnLoopback) {
  // Tests keep broadcasts on the loopback network by naming its broadcast
  // address as the target of the limited broadcast.
  ::setenv("TAVISK_BROADCAST", "127.255.255.255", 1);
  // The responder listens on every local address, as a server does, on an
  // ephemeral port instead of the fixed one.
  Responder R;
  ASSERT_TRUE(R.Create(0, SOCK_DGRAM, FD_READ));
  std::string Address;
  UINT Port = 0;
  ASSERT_TRUE(R.GetSockName(Address, Port));
  EXPECT_EQ(Address, "0.0.0.0");

  Asker A;
  ASSERT_TRUE(A.Create(0, SOCK_DGRAM, FD_READ));
  const char Question[] = "Vidmora message: What is your name?";
  const int Length = static_cast<int>(sizeof(Question) - 1);
  // Without the broadcast option the platform refuses.
  EXPECT_EQ(A.SendTo(Question, Length, Port), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEACCES);

  BOOL On = TRUE;
  ASSERT_TRUE(A.SetSockOpt(SO_BROADCAST, &On, sizeof(On)));
  ASSERT_EQ(A.SendTo(Question, Length, Port), Length) << CAsyncSocket::GetLastError();
  ASSERT_TRUE(pumpUntil([&] { return !A.Answers.empty(); }));
  EXPECT_EQ(R.Questions[0], Question);
  EXPECT_EQ(A.Answers[0], std::string("answer to ") + Question);
}

} // namespace
} // namespace tavisk::net::test
