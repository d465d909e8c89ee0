// Tape data through the network client and the real server's data ports:
// a recorded tape read whole and after seeks on both streams, a seek from
// the current position, a tape with a password, a tape uploaded and then
// found whole in the server's database (and an upload of nothing), and a
// tape read while the server's database still records it.
#include "tvserver/tests/client/client_fixture.h"

#include "platform/kernel/kernel.h"
#include "vaultdb/network/net_codes.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

namespace tvserver::test {
namespace {

class ClientData : public ClientServerTest {
protected:
  uint16_t connected() {
    startWithPassword();
    DWORD Notice = 0;
    uint16_t N = connectServer(ServerPassword, &Notice);
    EXPECT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
    return N;
  }
  // The index as the database stores it: the close of a writer puts the
  // tape's UID into the index header, so it is read back, not assumed.
  std::vector<uint8_t> storedStream(DWORD TapeID, bool Index) {
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(window(), &Tape, TapeID, 0), 0u);
    if (!Tape)
      return {};
    std::vector<uint8_t> Bytes = readToEnd(Tape, Index, 65536);
    EXPECT_EQ(KavoCloseTape(window(), Tape), 0u);
    return Bytes;
  }
  std::vector<uint8_t> readSome(TapeInfo *Tape, size_t Count, DWORD *Result) {
    std::vector<uint8_t> Bytes(Count);
    ULONGLONG Got = 0;
    *Result = KavoReadMovieData(window(), Bytes.data(), DWORD(Count), 0, &Got, Tape);
    Bytes.resize(size_t(std::min<ULONGLONG>(Got, Count)));
    return Bytes;
  }
  DWORD seekMovie(TapeInfo *Tape, int64_t Offset, DWORD Origin) {
    return KavoSeekTapeMovieData(window(), DWORD(uint64_t(Offset)), DWORD(uint64_t(Offset) >> 32), Origin, Tape);
  }
  static std::vector<uint8_t> slice(const std::vector<uint8_t> &Bytes, size_t At, size_t Count) {
    return std::vector<uint8_t>(Bytes.begin() + At, Bytes.begin() + At + Count);
  }
};

TEST_F(ClientData, ReadsMovieAndIndexWholeAndAfterSeeks) {
  const std::vector<uint8_t> Movie = randomBytes(1500000, 3);
  DWORD Local = createLocalTape("Concert", Movie, randomBytes(328 + 7220 * 4, 4));
  const std::vector<uint8_t> Index = storedStream(Local, true);
  ASSERT_EQ(Index.size(), 328u + 7220 * 4);
  uint16_t N = connected();
  ASSERT_NE(N, 0);

  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Tape, onServer(N, Local), 0), 0u);
  ASSERT_NE(Tape, nullptr);
  DWORD Last = 0;
  EXPECT_EQ(readToEnd(Tape, false, 100000, &Last), Movie);
  EXPECT_EQ(Last, DWORD(KAVO_E_END_OF_DATA));

  // Absolute seeks drop the read-ahead; an offset from the end counts back
  // from it, as on a local tape.
  for (auto [Offset, Origin, Expected] : {std::tuple<int64_t, DWORD, size_t>{1000000, 0, 1000000},
                                          {20, 2, Movie.size() - 20}}) {
    SCOPED_TRACE(Expected);
    ASSERT_EQ(seekMovie(Tape, Offset, Origin), 0u);
    DWORD Result = 0;
    EXPECT_EQ(readSome(Tape, 10, &Result), slice(Movie, Expected, 10));
    EXPECT_EQ(Result, 0u);
  }
  // Ten bytes before the end: the rest, then the end.
  EXPECT_EQ(readToEnd(Tape, false, 4, &Last), slice(Movie, Movie.size() - 10, 10));
  EXPECT_EQ(Last, DWORD(KAVO_E_END_OF_DATA));

  EXPECT_EQ(readToEnd(Tape, true, 7220, &Last), Index);
  EXPECT_EQ(Last, DWORD(KAVO_E_END_OF_DATA));
  ASSERT_EQ(KavoSeekTapeIndexInfo(window(), 328 + 7220 * 2, 0, 0, Tape), 0u);
  std::vector<uint8_t> Record(7220);
  ULONGLONG Got = 0;
  EXPECT_EQ(KavoReadIndexInfoData(window(), Record.data(), DWORD(Record.size()), 0, &Got, Tape), 0u);
  EXPECT_EQ(Got, Record.size());
  EXPECT_EQ(Record, slice(Index, 328 + 7220 * 2, 7220));

  EXPECT_EQ(KavoCloseTape(window(), Tape), 0u);
}

// A seek from the current position counts from what the caller has read,
// not from where the read-ahead has got to on the server.
TEST_F(ClientData, ARelativeSeekCountsFromWhatTheCallerRead) {
  const std::vector<uint8_t> Movie = randomBytes(1500000, 10);
  DWORD Local = createLocalTape("Film", Movie);
  uint16_t N = connected();
  ASSERT_NE(N, 0);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Tape, onServer(N, Local), 0), 0u);
  ASSERT_NE(Tape, nullptr);
  DWORD Result = 0;
  EXPECT_EQ(readSome(Tape, 100, &Result), slice(Movie, 0, 100));
  for (auto [Offset, Expected] : {std::pair<int64_t, size_t>{500, 600}, {-300, 310}, {1000000, 1000320}}) {
    SCOPED_TRACE(Expected);
    ASSERT_EQ(seekMovie(Tape, Offset, 1), 0u);
    EXPECT_EQ(readSome(Tape, 10, &Result), slice(Movie, Expected, 10));
    EXPECT_EQ(Result, 0u);
  }
  EXPECT_EQ(KavoCloseTape(window(), Tape), 0u);
}

// The server sends only the stored digest of a tape's password; the client
// compares it, as for a local tape, and refuses a wrong or missing password
// before it opens anything on the server. The server's database opens a
// protected tape for no remote reader (it never learns the password), so the
// right password is refused there with the same code, and the tape is not
// left open on either side.
TEST_F(ClientData, AProtectedTapeIsNotHandedOutOverTheNetwork) {
  DWORD Local = createLocalTape("Private", randomBytes(50000, 11));
  ASSERT_EQ(KavoSetTapePassword(window(), Local, "sesame"), 0u);
  uint16_t N = connected();
  ASSERT_NE(N, 0);
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(window(), &Tape, onServer(N, Local), 0), DWORD(KAVO_E_TAPE_PASSWORD));
  EXPECT_EQ(KavoOpenAccessRestrictedTape(window(), &Tape, onServer(N, Local), 0, "Sesame"),
            DWORD(KAVO_E_TAPE_PASSWORD));
  EXPECT_EQ(KavoOpenAccessRestrictedTape(window(), &Tape, onServer(N, Local), 0, "sesame"),
            DWORD(KAVO_E_TAPE_PASSWORD));
  EXPECT_EQ(Tape, nullptr);
  // Nothing stays open: the tape can still be deleted on the server.
  EXPECT_EQ(KavoDeleteTape(window(), onServer(N, Local), 0), 0u);
  EXPECT_NE(tapeFacts(Local).Result, 0u);
}

TEST_F(ClientData, AnUploadedTapeArrivesWholeInTheServersDatabase) {
  uint16_t N = connected();
  ASSERT_NE(N, 0);
  DWORD DefaultCabinet = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);

  DWORD Remote = 0;
  ASSERT_EQ(KavoCreateTape(window(), &Remote, "Upload", onServer(N, DefaultCabinet), "client tests", 0, 1), 0u);
  ASSERT_EQ(Remote >> 16, N);
  EXPECT_EQ(tapeFacts(Remote).Name, "Upload") << "the cache holds the new tape at once";

  const std::vector<uint8_t> Movie = randomBytes(3000000, 5), Index = randomBytes(328 + 7220 * 10, 6);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Tape, Remote, 1), 0u);
  ASSERT_NE(Tape, nullptr);
  for (size_t At = 0; At < Movie.size(); At += 65536) {
    ULONGLONG Taken = 0;
    DWORD Piece = DWORD(std::min<size_t>(65536, Movie.size() - At));
    ASSERT_EQ(KavoWriteMovieData(window(), Movie.data() + At, Piece, 0, &Taken, Tape), 0u) << At;
    EXPECT_EQ(Taken, Piece);
  }
  ULONGLONG Taken = 0;
  ASSERT_EQ(KavoWriteIndexInfoData(window(), Index.data(), DWORD(Index.size()), 0, &Taken, Tape), 0u);
  EXPECT_EQ(KavoCloseTape(window(), Tape), 0u);

  // The server stored every byte in its database...
  DWORD Local = Remote & 0xFFFF;
  TapeFacts Stored = tapeFacts(Local);
  EXPECT_EQ(Stored.Name, "Upload");
  EXPECT_EQ(Stored.MovieSize, int64_t(Movie.size()));
  EXPECT_EQ(Stored.IndexInfoSize, int64_t(Index.size()));
  EXPECT_EQ(storedStream(Local, false), Movie);
  std::vector<uint8_t> StoredIndex = storedStream(Local, true);
  ASSERT_EQ(StoredIndex.size(), Index.size());
  EXPECT_EQ(slice(StoredIndex, 328, Index.size() - 328), slice(Index, 328, Index.size() - 328));
  // ...and the cache took the tape's record again after the close.
  EXPECT_EQ(tapeFacts(Remote).MovieSize, int64_t(Movie.size()));
}

// A writer that sends nothing closes with a total of 0: the server deletes
// the tape, and the cache forgets it.
TEST_F(ClientData, AnUploadOfNothingLeavesNoTape) {
  uint16_t N = connected();
  ASSERT_NE(N, 0);
  DWORD DefaultCabinet = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);
  DWORD Remote = 0;
  ASSERT_EQ(KavoCreateTape(window(), &Remote, "Nothing", onServer(N, DefaultCabinet), "client tests", 0, 1), 0u);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Tape, Remote, 1), 0u);
  EXPECT_EQ(KavoCloseTape(window(), Tape), NET_E_CLOSED_AND_DELETED);
  EXPECT_NE(tapeFacts(Remote & 0xFFFF).Result, 0u) << "deleted on the server";
  EXPECT_TRUE(networkTapes(0, N).empty()) << "and gone from the cache";
}

// The server's database records a tape (a writer of this process) while the
// client reads it over the network: the reader waits for more data instead
// of ending, and ends once the recording has ended and it read everything.
TEST_F(ClientData, ATapeBeingRecordedIsFollowedUntilItsEnd) {
  const std::vector<uint8_t> First = randomBytes(200000, 7), More = randomBytes(150000, 8);
  DWORD Live = createLocalTape("Live");
  TapeInfo *Writer = nullptr;
  ASSERT_EQ(KavoOpenTape(window(), &Writer, Live, 1), 0u);
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteMovieData(window(), First.data(), DWORD(First.size()), 0, &Written, Writer), 0u);
  // A writer stamps its sizes into the record at most every two seconds.
  Sleep(2100);
  ASSERT_EQ(KavoWriteMovieData(window(), More.data(), 50000, 0, &Written, Writer), 0u);

  uint16_t N = connected();
  ASSERT_NE(N, 0);
  EXPECT_EQ(tapeFacts(onServer(N, Live)).Status, 2u) << "the server lists it as being recorded";

  std::vector<uint8_t> Received;
  std::atomic<DWORD> Last{0};
  std::atomic<bool> Opened{false};
  std::thread Reader([&] {
    TapeInfo *Tape = nullptr;
    DWORD Result = KavoOpenTape(window(), &Tape, onServer(N, Live), 0);
    Opened = true;
    if (Result != 0) {
      Last = Result;
      return;
    }
    std::vector<uint8_t> Buffer(50000);
    auto End = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < End) {
      ULONGLONG Got = 0;
      Result = KavoReadMovieData(window(), Buffer.data(), DWORD(Buffer.size()), 0, &Got, Tape);
      Received.insert(Received.end(), Buffer.begin(), Buffer.begin() + std::min<ULONGLONG>(Got, Buffer.size()));
      if (Result != 0)
        break;
    }
    Last = Result;
    KavoCloseTape(window(), Tape);
  });
  while (!Opened)
    Sleep(10);
  Sleep(1000);
  EXPECT_EQ(KavoWriteMovieData(window(), More.data() + 50000, DWORD(More.size() - 50000), 0, &Written, Writer), 0u);
  EXPECT_EQ(KavoCloseTape(window(), Writer), 0u);
  Reader.join();

  std::vector<uint8_t> All = First;
  All.insert(All.end(), More.begin(), More.end());
  EXPECT_EQ(Last.load(), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Received.size(), All.size());
  EXPECT_TRUE(Received == All);
}

} // namespace
} // namespace tvserver::test
