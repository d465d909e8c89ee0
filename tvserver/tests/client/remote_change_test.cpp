// Changes the network client makes on the real server: the attribute
// setters (name, memo, channel caption, record date), reservations made,
// listed and gone with their tape, and the deletion of tapes and of movie
// data. Each change is checked
// twice: in the client's cache and in the server's own database.
#include "tvserver/tests/client/client_fixture.h"

#include "vaultdb/network/net_codes.h"

#include <functional>

namespace tvserver::test {
namespace {

class ClientChanges : public ClientServerTest {
protected:
  void SetUp() override {
    ClientServerTest::SetUp();
    if (HasFatalFailure())
      return;
    Local = createLocalTape("Evening", randomBytes(20000, 9));
    startWithPassword();
    DWORD Notice = 0;
    N = connectServer(ServerPassword, &Notice);
    ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
    Remote = onServer(N, Local);
    ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);
  }
  DWORD Local = 0, Remote = 0, DefaultCabinet = 0;
  uint16_t N = 0;
};

bool sameDay(const KavoDateParts &A, const KavoDateParts &B) {
  return A.Year == B.Year && A.Month == B.Month && A.Day == B.Day && A.Hour == B.Hour && A.Minute == B.Minute &&
         A.Second == B.Second;
}

TEST_F(ClientChanges, AttributeSettersReachTheServersDatabase) {
  const KavoDateParts Recorded{2025, 6, 7, 8, 9, 10, 0};
  struct Case {
    const char *What;
    std::function<DWORD(HWND, DWORD)> Set;
    std::function<bool(const TapeFacts &)> Holds;
  };
  const Case Cases[] = {
      {"name", [](HWND W, DWORD T) { return KavoSetTapeName(W, T, "Renamed over the network"); },
       [](const TapeFacts &F) { return F.Name == "Renamed over the network"; }},
      {"memo", [](HWND W, DWORD T) { return KavoSetTapeMemo(W, T, "first\r\nsecond"); },
       [](const TapeFacts &F) { return F.Memo == "first\r\nsecond"; }},
      {"channel caption", [](HWND W, DWORD T) { return KavoSetTapeSource(W, T, 5, "Five"); },
       [](const TapeFacts &F) { return F.Caption == "Five"; }},
      {"record date", [&](HWND W, DWORD T) { return KavoSetTapeRecordDate(W, T, Recorded); },
       [&](const TapeFacts &F) { return sameDay(F.RecordDate, Recorded); }},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(C.Set(window(), Remote), 0u);
    TapeFacts Cached = tapeFacts(Remote), Stored = tapeFacts(Local);
    EXPECT_TRUE(C.Holds(Cached)) << "in the client's cache";
    EXPECT_TRUE(C.Holds(Stored)) << "in the server's database";
  }
  // The command carries the caption only; the channel number is the
  // cache's until the next refresh.
  EXPECT_EQ(tapeFacts(Remote).Channel, 5u);

  // A name that would break the command line is refused before it is sent.
  EXPECT_EQ(KavoSetTapeName(window(), Remote, "two\nlines"), NET_E_CONTROL_CHARACTER);
  EXPECT_EQ(tapeFacts(Local).Name, "Renamed over the network");
}

TEST_F(ClientChanges, AReservationIsMadeOnTheServerAndGoesWithItsTape) {
  DWORD Timer = 0;
  ASSERT_EQ(KavoCreateTape(window(), &Timer, "Timer", onServer(N, DefaultCabinet), "client tests", 0, 1), 0u);
  const KavoDateParts Start = localDateIn(3600), End = localDateIn(5400);
  DWORD Reserve = 0;
  ASSERT_EQ(KavoCreateReserve(window(), &Reserve, Start, End, Timer, 0, 0, 5, "Five", 0), 0u);
  ASSERT_EQ(Reserve >> 16, N);
  EXPECT_EQ(networkReserves(N), std::vector<DWORD>{Reserve});

  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(window(), Reserve, &Info), 0u) << "from the cache";
  EXPECT_EQ(Info->TapeID, Timer);
  EXPECT_EQ(Info->StartDate.Hour, Start.Hour);
  EXPECT_EQ(Info->StartDate.Minute, Start.Minute);
  KavoFreeReserve(window(), Info);
  ASSERT_EQ(KavoGetReserveInfo(window(), Reserve & 0xFFFF, &Info), 0u) << "in the server's database";
  EXPECT_EQ(Info->TapeID, Timer & 0xFFFF);
  EXPECT_TRUE(sameDay(Info->StartDate, Start));
  EXPECT_TRUE(sameDay(Info->EndDate, End));
  KavoFreeReserve(window(), Info);

  // One that starts within the minute is refused, and nothing is listed.
  DWORD Soon = 0, Refused = 0;
  ASSERT_EQ(KavoCreateTape(window(), &Soon, "Soon", onServer(N, DefaultCabinet), "client tests", 0, 1), 0u);
  EXPECT_NE(KavoCreateReserve(window(), &Refused, localDateIn(30), localDateIn(1800), Soon, 0, 0, 5, "Five", 0),
            0u);
  EXPECT_EQ(Refused, 0u);
  EXPECT_EQ(networkReserves(N), std::vector<DWORD>{Reserve});

  // Deleting the tape on the server takes its reservation along.
  ASSERT_EQ(KavoDeleteTape(window(), Timer, 0), 0u);
  EXPECT_TRUE(networkReserves(N).empty());
  EXPECT_NE(tapeFacts(Timer).Result, 0u) << "gone from the cache";
  EXPECT_NE(tapeFacts(Timer & 0xFFFF).Result, 0u) << "gone from the server's database";
  EXPECT_NE(KavoGetReserveInfo(window(), Reserve & 0xFFFF, &Info), 0u);
}

TEST_F(ClientChanges, DeletionsOnTheServer) {
  DWORD Other = createLocalTape("Other", randomBytes(30000, 12));
  clearNotices();
  ASSERT_EQ(KavoRefreshServer(window(), N), 0u);
  ASSERT_TRUE(waitForNotice(KAVO_BC_SERVER_CONNECTED, N));
  ASSERT_EQ(networkTapes(0, N).size(), 2u);

  // A tape read on this machine is not deleted, and nothing is sent.
  TapeInfo *Reading = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Reading, Remote, 0), 0u);
  EXPECT_EQ(KavoDeleteTape(window(), Remote, 0), 16030u);
  EXPECT_EQ(tapeFacts(Local).Name, "Evening");
  EXPECT_EQ(KavoCloseTape(window(), Reading), 0u);

  ASSERT_EQ(KavoDeleteTape(window(), Remote, 0), 0u);
  EXPECT_EQ(networkTapes(0, N), std::vector<DWORD>{onServer(N, Other)});
  EXPECT_NE(tapeFacts(Local).Result, 0u) << "gone from the server's database";

  // Deleting only the movie data keeps the tape there, with Status 5.
  ASSERT_EQ(KavoDeleteMovieData(window(), onServer(N, Other)), 0u);
  TapeFacts Stored = tapeFacts(Other);
  EXPECT_EQ(Stored.Name, "Other");
  EXPECT_EQ(Stored.Status, 5u);
  EXPECT_EQ(networkTapes(0, N), std::vector<DWORD>{onServer(N, Other)});
}

} // namespace
} // namespace tvserver::test
