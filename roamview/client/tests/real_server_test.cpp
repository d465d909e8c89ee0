// The player's server client against the real server program in a machine
// root of its own, with a tape this test process writes as a database
// client of the same machine: log in, the lists, the tape's information and
// memo, its index read as playback reads it, and the delete.
#include "server_client_fixture.h"

#include "data_client.h"
#include "roamview/store/capsule_summary.h"
#include "roamview/store/tape_file.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

namespace roamview::test {
namespace {

// Two parties share the machine root: Db, through which the test writes and reads tapes directly,
// and Client, which goes through the server. Comparing what both see is how the tests check the
// client.
class RealServerClientTest : public tvserver::test::ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure())
      return;
    AfxSocketInit();
    setPassword("secret");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "RoamviewRealServerDb";
    RegisterClass(&Class);
    // This window's handle is the first argument of the Kavo calls below and identifies the test
    // as a database client. It must outlive them, so TearDown closes the database before
    // destroying it.
    Db = CreateWindowEx(0, "RoamviewRealServerDb", "db", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Db, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Db, 0), 0u);
    Owner.emplace();
    Client.SetOwner(Owner->Window);
  }
  void TearDown() override {
    // The client lets go of the owner window before the window is destroyed, and the server stops
    // before the database client closes. The conditions matter because TearDown also runs after a
    // SetUp that failed early.
    Client.Disconnect();
    Owner.reset();
    if (serverRunning())
      stopServer();
    if (Db) {
      KavoDBClose(Db);
      DestroyWindow(Db);
    }
    ServerTest::TearDown();
  }
  // Creates the tape, fills it through a handle opened with 1 as last argument, and closes it. The
  // close must come before the index is compared, since it stamps the header. Failures are
  // recorded but do not stop the test, and Id stays 0 if nothing was created.
  unsigned makeTape(const char *Name, const std::vector<uint8_t> &Movie, const std::vector<uint8_t> &Index) {
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Db, &Id, Name, 1, "tests", 0, 1), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Db, &Tape, Id, 1), 0u);
    tvserver::transfertest::writeMovie(Db, Tape, Movie);
    tvserver::transfertest::writeIndex(Db, Tape, Index.data(), Index.size());
    EXPECT_EQ(KavoCloseTape(Db, Tape), 0u);
    return Id;
  }
  // The index as the database keeps it (the close stamped its header).
  std::vector<uint8_t> storedIndex(unsigned Id, size_t Size) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Db, &Tape, Id, 0), 0u);
    std::vector<uint8_t> Bytes(Size);
    ULONGLONG Read = 0;
    EXPECT_EQ(KavoReadIndexInfoData(Db, Bytes.data(), DWORD(Size), 0, &Read, Tape), 0u);
    // Cut to the count actually read, so that a short index shows up as a difference in length.
    Bytes.resize(size_t(Read));
    KavoCloseTape(Db, Tape);
    return Bytes;
  }
  // Room may exceed the expected size: the result is cut to the bytes really read, so a movie that
  // is too long also shows.
  std::vector<uint8_t> storedMovie(unsigned Id, size_t Room) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Db, &Tape, Id, 0), 0u);
    std::vector<uint8_t> Bytes(Room);
    ULONGLONG Read = 0;
    KavoReadMovieData(Db, Bytes.data(), DWORD(Room), 0, &Read, Tape);
    Bytes.resize(size_t(Read));
    KavoCloseTape(Db, Tape);
    return Bytes;
  }
  bool listed(unsigned Id) const {
    // The blank after the number keeps tape 1 from matching an entry that starts with "12 ".
    const std::string Head = std::to_string(Id) + " ";
    for (const std::string &Entry : Client.capsules())
      if (Entry.rfind(Head, 0) == 0)
        return true;
    return false;
  }

  HWND Db = nullptr;
  MemoryHost Host;
  // Optional, so that the window is created only in SetUp, after the socket library has started,
  // and can be destroyed in TearDown.
  std::optional<CompletionOwner> Owner;
  // Declared last and so destroyed first, while the host it reports to still exists.
  CServerSocket Client{Host, testPlayerVersion()};
};

TEST_F(RealServerClientTest, LogsInReadsATapeAndItsIndexAndDeletesIt) {
  // 3145745 bytes: the odd 17 leave a remainder after any block size that is a power of two above
  // 16.
  const std::vector<uint8_t> Movie = tvserver::transfertest::pattern(3 * 1024 * 1024 + 17);
  const std::vector<uint8_t> Index = tvserver::transfertest::indexData({0, 500000, 1000000, 2500000});
  const unsigned Id = makeTape("Concert", Movie, Index);
  ASSERT_EQ(KavoSetTapeMemo(Db, Id, "first line\r\nsecond line"), 0u);
  ASSERT_TRUE(startServer());

  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, port()));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneLists), intptr_t(1)));
  // 2783 is 0xADF, a mask without the bit 0x20.
  EXPECT_EQ(Client.functionMask(), 2783u) << "the server's own mask is kept as it is";
  EXPECT_FALSE(Client.cabinets().empty());
  EXPECT_TRUE(listed(Id));

  ASSERT_TRUE(Client.RequestTapeInfo(int32_t(Id)));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneTapeInfo), intptr_t(1)));
  const ServerCapsuleInfo &I = Client.capsuleInfo();
  EXPECT_EQ(I.Id, int32_t(Id));
  EXPECT_EQ(I.Name, "Concert");
  EXPECT_EQ(I.MovieSize, int64_t(Movie.size()));
  EXPECT_EQ(I.IndexSize, int64_t(Index.size()));
  EXPECT_EQ(I.Memo, "first line\r\nsecond line");
  EXPECT_GE(I.RecordDate.Year, 2000);

  // The sizes do not come with the code, whose value is 0 here, but through the host's
  // setLocalCapsuleSizes(), which stores them in Host.Sizes.
  ASSERT_TRUE(Client.RequestSizes(int32_t(Id)));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneSizes), intptr_t(0)));
  EXPECT_EQ(Host.Sizes, std::make_pair(int64_t(Movie.size()), int64_t(Index.size())));

  ASSERT_TRUE(Client.OpenForPlay(int32_t(Id)));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneOpenForPlay), intptr_t(1)));
  // Reads from the tape that OpenForPlay has just opened. The code's value is the number of bytes,
  // not a plain 1.
  ASSERT_TRUE(Client.ReadIndex(uint32_t(Index.size())));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneIndexRead), intptr_t(Index.size())));
  // Compared with what the database holds and not with Index, because closing the tape changed the
  // header.
  EXPECT_EQ(std::vector<uint8_t>(Client.indexBytes(), Client.indexBytes() + Index.size()), storedIndex(Id, Index.size()));
  ASSERT_TRUE(Client.StopPlay());
  // Only gives the messages time to run, so that the client returns to Idle; whether a code comes
  // does not matter.
  Owner->wait(300);
  EXPECT_EQ(Client.state(), ServerState::Idle);

  ASSERT_TRUE(Client.DeleteCapsule(int32_t(Id), TRUE));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneDelete), intptr_t(1)));
  // listed() looks at the list the client already holds, so it is fetched again before the tape
  // can be missing from it.
  ASSERT_TRUE(Client.RefreshLists());
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneLists), intptr_t(1)));
  EXPECT_FALSE(listed(Id));
}

// A recorded tape copied down: the files equal the server's bytes, the
// summary and record follow; copied back up under another name, the server
// holds the same bytes again.
TEST_F(RealServerClientTest, ACopyDownAndBackUpKeepsEveryByte) {
  const std::vector<uint8_t> Movie = tvserver::transfertest::pattern(3 * 1024 * 1024 + 4321);
  const std::vector<uint8_t> Index = tvserver::transfertest::indexData({0, 700000, 2000000});
  const unsigned Id = makeTape("Concert", Movie, Index);
  ASSERT_EQ(KavoSetTapeMemo(Db, Id, "first line\r\nsecond line"), 0u);
  ASSERT_TRUE(startServer());
  ASSERT_TRUE(CreateDirectory("C:\\copies", nullptr));

  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, port()));
  ASSERT_EQ(Owner->wait(10000).first, DoneLists);
  ASSERT_TRUE(Client.RequestTapeInfo(int32_t(Id)));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneTapeInfo), intptr_t(1)));
  // A copy, because a later RequestTapeInfo fills the client's own record again.
  const ServerCapsuleInfo Info = Client.capsuleInfo();

  ASSERT_TRUE(Client.CopyFromServer(int32_t(Id), "C:\\copies\\0001"));
  // The end of a transfer is reported through the host's copyFinished(), not as a code to the
  // owner window. The code taken below tells only that the transfer began.
  ASSERT_TRUE(tavisk::testing::pumpUntil(30000, [&] { return Host.Finished > 0; }));
  ASSERT_TRUE(Host.FinishedOk);
  EXPECT_EQ(Owner->wait(0), std::make_pair(int(DoneDownloadBegins), intptr_t(1)));
  EXPECT_TRUE(Host.MayEndSession);
  EXPECT_EQ(Host.LastPercent, 100);
  const std::string Stored = [&] {
    const std::vector<uint8_t> B = storedIndex(Id, Index.size());
    return std::string(B.begin(), B.end());
  }();
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of movie data.
  EXPECT_TRUE(suiteFileBytes("C:\\copies\\0001.MPG") == std::string(Movie.begin(), Movie.end()));
  EXPECT_EQ(suiteFileBytes("C:\\copies\\0001.SSX"), Stored);
  // The expected summary is computed afresh from the stored index and the quality the server
  // reported.
  EXPECT_EQ(suiteFileBytes("C:\\copies\\0001.SCX"),
            FormatCapsuleSummary(reinterpret_cast<const uint8_t *>(Stored.data()), uint32_t(Info.Quality)));
  std::unique_ptr<TapeFileInfo> Record;
  ASSERT_EQ(ReadTapeFile("C:\\copies\\0001.SDB", Record), 0);
  EXPECT_EQ(Record->TapeName, "Concert");
  EXPECT_EQ(Record->MovieSize, int64_t(Movie.size()));
  EXPECT_EQ(Record->IndexSize, int64_t(Index.size()));
  EXPECT_EQ(Record->Memo, "first line\r\nsecond line");
  // No file under a temporary name may remain beside the finished ones.
  EXPECT_FALSE(suiteFileExists("C:\\copies\\0001.SSX.part"));
  EXPECT_FALSE(suiteFileExists("C:\\copies\\0001.part.MPG"));
  tavisk::testing::pumpUntil(300, [&] { return Client.state() == ServerState::Idle; }); // the transfer's CloseTape

  // The counter still holds the download's 1, and the next wait would end at once without this.
  Host.Finished = 0;
  ASSERT_TRUE(Client.CopyToServer(1, "Returned", "C:\\copies\\0001"));
  ASSERT_TRUE(tavisk::testing::pumpUntil(30000, [&] { return Host.Finished > 0; }));
  ASSERT_TRUE(Host.FinishedOk) << "the server closed the tape with the bytes it counted";
  EXPECT_EQ(Owner->wait(0), std::make_pair(int(DoneUploadBegins), intptr_t(1)));
  EXPECT_FALSE(Host.FinishedDownload);
  ASSERT_TRUE(Client.RefreshLists());
  ASSERT_EQ(Owner->wait(10000).first, DoneLists);
  int32_t Returned = 0;
  for (const std::string &Entry : Client.capsules())
    if (Entry.find("N=Returned") != std::string::npos)
      Returned = std::stoi(Entry);
  ASSERT_NE(Returned, 0) << "the server's database lists the new tape";
  // Asks for ten bytes more than were sent, so that surplus bytes on the server would make the
  // result longer and fail the comparison.
  EXPECT_EQ(storedMovie(unsigned(Returned), Movie.size() + 10), Movie);
  ASSERT_TRUE(Client.RequestTapeInfo(Returned));
  ASSERT_EQ(Owner->wait(10000).first, DoneTapeInfo);
  EXPECT_EQ(Client.capsuleInfo().Memo, "first line\r\nsecond line");
  EXPECT_EQ(Client.capsuleInfo().IndexSize, int64_t(Index.size()));
}

} // namespace
} // namespace roamview::test

namespace roamview::test {
namespace {

// A timer recording of this computer forwarded to the real server: the
// capsule, its timer recording and its memo are there afterwards.
TEST_F(RealServerClientTest, AForwardedTimerRecordingLivesOnTheServer) {
  ASSERT_TRUE(startServer());
  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, port()));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneLists), intptr_t(1)));

  FILETIME Now{};
  GetSystemTimeAsFileTime(&Now);
  const uint64_t Ticks = (uint64_t(Now.dwHighDateTime) << 32) | Now.dwLowDateTime;
  // A FILETIME counts steps of 100 nanoseconds from 1601. Subtracting the distance to 1970 and
  // dividing by ten million gives Unix seconds.
  const uint32_t Seconds = uint32_t((Ticks - 116444736000000000ULL) / 10000000ULL);
  ForwardedReservation R;
  // The division drops the seconds already past in this minute: from 1000 it makes (16 + 60) * 60
  // = 4560, which is 59 minutes and 20 seconds ahead.
  R.Start = (Seconds / 60 + 60) * 60; // an hour ahead, on the minute
  R.Stop = R.Start + 3 * 60;
  R.Mode = 0;
  R.Name = "Forwarded news";
  R.Channel = "Ch 3 News TV";
  R.Memo = "first line\r\nsecond line";
  ASSERT_TRUE(Client.ForwardReservation(R));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneForward), intptr_t(1))) << (Host.Texts.empty() ? "" : Host.Texts[0].second);
  // The number the server gave the new capsule; the checks below find the recording and the memo
  // by it.
  const int32_t Capsule = Client.forwardCapsuleId();
  ASSERT_GT(Capsule, 0);

  ASSERT_TRUE(Client.RequestReserveList());
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneReserveList), intptr_t(0)));
  bool Found = false;
  for (const std::string &Entry : Client.reservations()) {
    int Reserve = 0, Tape = 0;
    // An entry begins with the timer recording's number and then the tape's. Requiring both to
    // parse skips other lines, and the second must equal the new capsule.
    if (std::sscanf(Entry.c_str(), "%d %d", &Reserve, &Tape) == 2 && Tape == Capsule)
      Found = Entry.find("N=Forwarded news") != std::string::npos;
  }
  EXPECT_TRUE(Found) << "the server lists the timer recording of the new capsule";

  ASSERT_TRUE(Client.RequestTapeInfo(Capsule));
  ASSERT_EQ(Owner->wait(10000), std::make_pair(int(DoneTapeInfo), intptr_t(1)));
  EXPECT_EQ(Client.capsuleInfo().Name, "Forwarded news");
  EXPECT_EQ(Client.capsuleInfo().Memo, "first line\r\nsecond line");
  // The recording was sent with mode 0, and its capsule reports quality 1.
  EXPECT_EQ(Client.capsuleInfo().Quality, 1);
}

} // namespace
} // namespace roamview::test
