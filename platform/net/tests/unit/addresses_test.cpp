// Address texts, byte order and the computer's name.
#include "support/net_fixture.h"

#include <cctype>
#include <cstring>

namespace tavisk::net::test {
namespace {

TEST(InetAddr, ParsesTheClassicForms) {
  struct Case {
    const char *Text;
    ULONG HostOrder; // INADDR_NONE: refused
  };
  const Case Cases[] = {
      {"127.0.0.1", 0x7f000001},
      {"0.0.0.0", 0x00000000},
      {"192.168.1.254", 0xc0a801fe},
      {"10.0.0.5 ", 0x0a000005},      // trailing white space ends the text
      {"0x7f.1", 0x7f000001},         // two parts: the last fills three bytes
      {"127.1.2", 0x7f010002},        // three parts: the last fills two bytes
      {"2130706433", 0x7f000001},     // one part: the whole address
      {"010.0.0.1", 0x08000001},      // a leading 0 is octal
      {"0x0A.0.0.1", 0x0a000001},
      {"1.2.3.256", INADDR_NONE},     // a byte out of range
      {"1.2.3.4.5", INADDR_NONE},
      {"1.2.3.", INADDR_NONE},
      {"", INADDR_NONE},
      {"host.example", INADDR_NONE},
      {"08.1.1.1", INADDR_NONE},      // 8 is no octal digit
      {"1.2.3.4x", INADDR_NONE},
      {"0x", INADDR_NONE},
      {"4294967296", INADDR_NONE},    // more than 32 bits
  };
  for (const Case &C : Cases)
    EXPECT_EQ(ntohl(inet_addr(C.Text)), C.HostOrder == INADDR_NONE ? INADDR_NONE : C.HostOrder)
        << '"' << C.Text << '"';
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(InetNtoa, WritesDottedDecimalWithoutLeadingZeros) {
  in_addr A;
  A.s_addr = htonl(0x0a00ff05);
  EXPECT_STREQ(inet_ntoa(A), "10.0.255.5");
  A.s_addr = inet_addr("127.0.0.1");
  EXPECT_STREQ(inet_ntoa(A), "127.0.0.1");
}

TEST(ByteOrder, NetworkOrderIsBigEndian) {
  USHORT Port = htons(0x0f26);
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Port);
  EXPECT_EQ(Bytes[0], 0x0f);
  EXPECT_EQ(Bytes[1], 0x26);
  EXPECT_EQ(ntohl(htonl(0x01020304)), 0x01020304u);
}

TEST(ComputerName, IsTheHostNameUpperCasedAndCutTo15) {
  WSADATA Data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &Data), 0);
  char Host[256];
  ASSERT_EQ(gethostname(Host, static_cast<int>(sizeof(Host))), 0);
  std::string Expected(Host, std::strcspn(Host, "."));
  for (char &C : Expected)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  Expected = Expected.substr(0, MAX_COMPUTERNAME_LENGTH);

  char Name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD Size = sizeof(Name);
  ASSERT_TRUE(GetComputerName(Name, &Size));
  EXPECT_EQ(std::string(Name), Expected);
  EXPECT_EQ(Size, Expected.size());

  // A buffer one too small reports the size needed, terminating zero included.
  DWORD Small = static_cast<DWORD>(Expected.size());
  EXPECT_FALSE(GetComputerName(Name, &Small));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(Small, Expected.size() + 1);

  // gethostname refuses a buffer without room for the zero.
  EXPECT_EQ(gethostname(Host, static_cast<int>(std::strlen(Host))), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  WSACleanup();
}

TEST(GetHostByName, AnswersForDottedAddressesAndThisComputer) {
  WSADATA Data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &Data), 0);
  hostent *Entry = gethostbyname("127.0.0.1");
  ASSERT_NE(Entry, nullptr);
  EXPECT_EQ(Entry->h_addrtype, AF_INET);
  EXPECT_EQ(Entry->h_length, 4);
  ULONG First;
  std::memcpy(&First, Entry->h_addr_list[0], 4);
  EXPECT_EQ(ntohl(First), 0x7f000001u);
  EXPECT_EQ(Entry->h_addr_list[1], nullptr);

  char Name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD Size = sizeof(Name);
  ASSERT_TRUE(GetComputerName(Name, &Size));
  Entry = gethostbyname(Name);
  ASSERT_NE(Entry, nullptr) << "the computer name must resolve";
  EXPECT_NE(Entry->h_addr_list[0], nullptr);
  WSACleanup();
}

} // namespace
} // namespace tavisk::net::test
