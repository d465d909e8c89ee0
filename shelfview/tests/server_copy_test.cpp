// Capsules copied to and from a real network server on the loopback network
// through the database's network client, as the explorer copies when a
// server takes part: every byte of the movie and index, the attributes, and
// a capsule with a password refused without a message.
#include "tvserver/tests/client/client_fixture.h"

#include "shelfview/lib/capsule_transfers.h"

#include "platform/kernel/testing.h"
#include "platform/user/user.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

using tvserver::test::onServer;
using tvserver::test::randomBytes;

class ServerCopyTest : public tvserver::test::ClientServerTest {
protected:
  void SetUp() override {
    ClientServerTest::SetUp();
    if (HasFatalFailure())
      return;
    Explorer = CreateWindowEx(0, "STATIC", "explorer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetProp(Explorer, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  }
  void TearDown() override {
    Transfers.reset();
    Api.reset();
    DestroyWindow(Explorer);
    ClientServerTest::TearDown();
  }
  uint16_t connect() {
    startWithPassword();
    DWORD Notice = 0;
    const uint16_t N = connectServer(tvserver::test::ServerPassword, &Notice);
    EXPECT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
    Api = std::make_unique<CTapeApi>();
    EXPECT_TRUE(Api->InitializeClient(Explorer));
    Transfers = std::make_unique<CCapsuleTransfers>(*Api);
    return N;
  }
  std::vector<uint8_t> stored(DWORD TapeID, bool Index) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(window(), &Tape, TapeID, 0), 0u);
    if (!Tape)
      return {};
    std::vector<uint8_t> Bytes = readToEnd(Tape, Index, 65536);
    KavoCloseTape(window(), Tape);
    return Bytes;
  }
  HWND Explorer = nullptr;
  std::unique_ptr<CTapeApi> Api;
  std::unique_ptr<CCapsuleTransfers> Transfers;
};

TEST_F(ServerCopyTest, ACapsuleGoesToTheServerAndComesBackByteForByte) {
  const std::vector<uint8_t> Movie = randomBytes(700000, 3), Index = randomBytes(328 + 7220 * 3, 4);
  const DWORD Local = createLocalTape("Travelling", Movie, Index);
  ASSERT_EQ(KavoSetTapeMemo(window(), Local, "a memo"), 0u);
  ASSERT_EQ(KavoSetTapeLength(window(), Local, 42000), 0u);
  const uint16_t N = connect();
  ASSERT_NE(N, 0);
  DWORD DefaultCabinet = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);
  const DWORD ServerCabinet = onServer(N, DefaultCabinet);
  Api->RebuildIndex();
  EXPECT_TRUE(Api->IsNetworkCabinet(ServerCabinet));
  EXPECT_EQ(Transfers->TransferKind(Local, ServerCabinet), 8);

  // Up: the server's database holds every byte.
  const DWORD Up = Transfers->CopyCapsuleAcross(Local, ServerCabinet);
  ASSERT_NE(Up, 0u);
  EXPECT_EQ(Up >> 16, N);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  const DWORD Stored = Up & 0xFFFF;
  EXPECT_EQ(stored(Stored, false), Movie);
  const std::vector<uint8_t> LocalIndex = stored(Local, true), StoredIndex = stored(Stored, true);
  ASSERT_EQ(StoredIndex.size(), LocalIndex.size());
  EXPECT_TRUE(std::equal(StoredIndex.begin() + 328, StoredIndex.end(), LocalIndex.begin() + 328));
  const TapeFacts Facts = tapeFacts(Stored);
  EXPECT_EQ(Facts.Memo, "a memo");

  // Down again into a local cabinet of its own.
  DWORD Back = 0;
  ASSERT_EQ(KavoCreateTapelib(window(), &Back, "Back home"), 0u);
  Api->RebuildIndex();
  EXPECT_EQ(Transfers->TransferKind(Up, Back), 4);
  const DWORD Down = Transfers->CopyCapsuleAcross(Up, Back);
  ASSERT_NE(Down, 0u);
  EXPECT_EQ(stored(Down, false), Movie);
  EXPECT_EQ(tapeFacts(Down).Memo, "a memo");

  // A capsule with a password does not travel, and says nothing.
  ASSERT_EQ(KavoSetTapePassword(window(), Stored, "secret"), 0u);
  Api->RebuildIndex();
  EXPECT_EQ(Transfers->CopyCapsuleAcross(Up, Back), 0u);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

} // namespace
} // namespace shelfview::test
