// Remote tape data channels against the scripted server playing a tape: the
// read-ahead and its limit, the retry after "parameter error", seeks, direct
// index reads, the write-behind with its total at closing, and server errors
// while writing.
#include "scripted_server.h"
#include "tape_on_server.h"
#include "support/temp_root.h"

#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_commands.h"
#include "vaultdb/network/remote_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace vaultdb::test {
namespace {

// Runs the remote data calls over one session to a scripted server that plays a tape whose bytes
// the test chooses. SetUp opens the session, each test opens the tape for reading or writing, and
// TearDown closes whatever is still open. Read tests compare what the client hands out with the
// server's content and look at the requests it got. Write tests compare what reached the server,
// or feed the client until an error comes back. Movie data passes through a read-ahead or a write
// queue, so the server runs ahead of the reader and behind the writer.
class RemoteDataTest : public ::testing::Test {
protected:
  // The port and time scale must be in the environment before the session is opened.
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    ASSERT_EQ(NetOpenSession("127.0.0.1", "secret", &Session), 0u);
  }
  void TearDown() override {
    // A successful close sets RemoteTape to null, so a tape the test closed itself is not closed
    // twice. The tape goes before the session it is read or written through.
    if (Tape.RemoteTape)
      NetCloseRemoteTape(Session, Tape.OpenMode, &Tape);
    NetCloseSession(Session);
  }
  // Reads until a call returns a nonzero code and leaves that code in Last. The bytes are appended
  // before the code is checked, because the end of the data can arrive together with the last
  // bytes. The round limit keeps a read that never ends from hanging the test; Last is then still
  // 0.
  std::vector<uint8_t> readAll(size_t Chunk, DWORD &Last) {
    std::vector<uint8_t> All;
    std::vector<uint8_t> Buffer(Chunk);
    for (int I = 0; I < 100000; ++I) {
      uint64_t Got = 0;
      Last = NetReadMovieData(Session, Buffer.data(), Chunk, &Got, &Tape);
      All.insert(All.end(), Buffer.begin(), Buffer.begin() + Got);
      if (Last != 0)
        break;
    }
    return All;
  }

  TempRoot Root;
  ScriptedServer Server;
  // Takes a reference to Server, so it must be declared after it.
  TapeOnServer Data{Server};
  CNetSession *Session = nullptr;
  TapeInfo Tape{};
};

TEST_F(RemoteDataTest, ReadsTheWholeMovieThenEndsTwice) {
  Data.Content[0] = randomBytes(1500000, 1);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  DWORD Last = 0;
  std::vector<uint8_t> All = readAll(100000, Last);
  EXPECT_EQ(Last, NET_W_END_OF_DATA);
  EXPECT_EQ(All, Data.Content[0]);
  uint8_t Byte;
  // Starts at a nonzero value, so the check below proves that the call itself writes 0.
  uint64_t Got = 9;
  EXPECT_EQ(NetReadMovieData(Session, &Byte, 1, &Got, &Tape), NET_W_END_OF_DATA);
  EXPECT_EQ(Got, 0u);
  EXPECT_EQ(NetCloseRemoteTape(Session, 0, &Tape), 0u);
  EXPECT_EQ(Tape.RemoteTape, nullptr);
}

TEST_F(RemoteDataTest, ReadAheadStopsAtItsLimit) {
  // 12 MiB is three times the limit, so the read-ahead cannot stop merely because the movie ran
  // out.
  Data.Content[0] = randomBytes(12 << 20, 2);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  uint8_t Bytes[16];
  uint64_t Got = 0;
  ASSERT_EQ(NetReadMovieData(Session, Bytes, sizeof(Bytes), &Got, &Tape), 0u);
  EXPECT_EQ(std::memcmp(Bytes, Data.Content[0].data(), sizeof(Bytes)), 0);
  // Wait until the read-ahead rests.
  uint64_t Before = 0;
  // Ends when two looks 200 ms apart see the same count, or after 50 rounds, about 10 s.
  for (int I = 0; I < 50 && Data.Served.load() != Before; ++I) {
    Before = Data.Served.load();
    Sleep(200);
  }
  // Read-ahead fills up to 4 MiB, in whole blocks.
  EXPECT_GE(Data.Served.load(), NetStreamLimit);
  // A block requested just below the limit may run past it, by less than one block.
  EXPECT_LE(Data.Served.load(), NetStreamLimit + NetReadBlockLarge);
}

TEST_F(RemoteDataTest, ParameterErrorSwitchesToSmallReads) {
  Data.Content[0] = randomBytes(300000, 3);
  Data.MaxCount = 0x10000;
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  DWORD Last = 0;
  EXPECT_EQ(readAll(50000, Last), Data.Content[0]);
  // The refused large request and at least one retry; with fewer, the loop below would check
  // nothing.
  ASSERT_GE(Data.Counts.size(), 2u);
  EXPECT_EQ(Data.Counts[0], NetReadBlockLarge);
  for (size_t I = 1; I < Data.Counts.size(); ++I)
    EXPECT_LE(Data.Counts[I], NetReadBlockSmall) << I;
}

TEST_F(RemoteDataTest, SeekDropsTheReadAhead) {
  Data.Content[0] = randomBytes(2000000, 4);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  uint8_t Bytes[10];
  uint64_t Got = 0;
  ASSERT_EQ(NetReadMovieData(Session, Bytes, 10, &Got, &Tape), 0u);
  ASSERT_EQ(NetSeekMovieData(Session, 1000000, 0, &Tape), 0u);
  ASSERT_EQ(NetReadMovieData(Session, Bytes, 10, &Got, &Tape), 0u);
  EXPECT_EQ(std::memcmp(Bytes, Data.Content[0].data() + 1000000, 10), 0);
  // Origin 2 counts back from the end: 5 leads to byte 1999995, leaving five bytes to read.
  ASSERT_EQ(NetSeekMovieData(Session, 5, 2, &Tape), 0u);
  DWORD Last = 0;
  std::vector<uint8_t> Tail = readAll(100, Last);
  EXPECT_EQ(Tail, std::vector<uint8_t>(Data.Content[0].end() - 5, Data.Content[0].end()));
  EXPECT_EQ(Last, NET_W_END_OF_DATA);
}

// The server's position is past the bytes read ahead: a seek from the
// current position counts from what the caller has taken, so the line sent
// takes the bytes still read ahead off its offset.
TEST_F(RemoteDataTest, ARelativeSeekCountsFromTheCallersPosition) {
  Data.Content[0] = randomBytes(2000000, 9);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  uint8_t Bytes[10];
  uint64_t Got = 0;
  ASSERT_EQ(NetReadMovieData(Session, Bytes, 10, &Got, &Tape), 0u);
  ASSERT_EQ(NetSeekMovieData(Session, 1000, 1, &Tape), 0u);
  ASSERT_EQ(NetReadMovieData(Session, Bytes, 10, &Got, &Tape), 0u);
  EXPECT_EQ(std::memcmp(Bytes, Data.Content[0].data() + 1010, 10), 0);
  // The caller stands at 1020 after the second read, so -500 leads to 520.
  ASSERT_EQ(NetSeekMovieData(Session, -500, 1, &Tape), 0u);
  ASSERT_EQ(NetReadMovieData(Session, Bytes, 10, &Got, &Tape), 0u);
  EXPECT_EQ(std::memcmp(Bytes, Data.Content[0].data() + 520, 10), 0);
}

TEST_F(RemoteDataTest, IndexReadsAreDirect) {
  Data.Content[1] = randomBytes(328 + 7220 * 3, 5);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 0, &Tape), 0u);
  std::vector<uint8_t> Header(328);
  uint64_t Got = 0;
  ASSERT_EQ(NetReadIndexData(Session, Header.data(), Header.size(), &Got, &Tape), 0u);
  EXPECT_EQ(Got, 328u);
  EXPECT_TRUE(std::equal(Header.begin(), Header.end(), Data.Content[1].begin()));
  // Room for four records where three remain: the short read returns its 21660 bytes along with
  // the end code, so Got counts even when the result is not 0.
  std::vector<uint8_t> Rest(7220 * 4);
  EXPECT_EQ(NetReadIndexData(Session, Rest.data(), Rest.size(), &Got, &Tape), NET_W_END_OF_DATA);
  EXPECT_EQ(Got, 7220u * 3);
  EXPECT_TRUE(std::equal(Rest.begin(), Rest.begin() + Got, Data.Content[1].begin() + 328));
}

TEST_F(RemoteDataTest, WritesEverythingAndClosesWithTheTotal) {
  std::vector<uint8_t> Movie = randomBytes(3000000, 6), Index = randomBytes(328 + 7220 * 10, 7);
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 1, &Tape), 0u);
  // TearDown closes with this mode if a failed assertion leaves the test early.
  Tape.OpenMode = 1;
  for (size_t At = 0; At < Movie.size(); At += 65536) {
    uint64_t Taken = 0;
    size_t Piece = std::min<size_t>(65536, Movie.size() - At);
    ASSERT_EQ(NetWriteMovieData(Session, Movie.data() + At, Piece, &Taken, &Tape), 0u);
    EXPECT_EQ(Taken, Piece);
  }
  uint64_t Taken = 0;
  ASSERT_EQ(NetWriteIndexData(Session, Index.data(), Index.size(), &Taken, &Tape), 0u);
  // Written data is compared only after the close, since writes may return before the server has
  // the bytes. The total covers both streams: 3000000 + 72528 = 3072528.
  EXPECT_EQ(NetCloseRemoteTape(Session, 1, &Tape), 0u);
  EXPECT_EQ(Data.CloseTotal, int64_t(Movie.size() + Index.size()));
  EXPECT_EQ(Data.Written[0], Movie);
  EXPECT_EQ(Data.Written[1], Index);
}

TEST_F(RemoteDataTest, AWriteErrorOfTheServerFailsTheLaterWrites) {
  Data.ErrorAfter = 100000;
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 1, &Tape), 0u);
  Tape.OpenMode = 1;
  std::vector<uint8_t> Piece = randomBytes(65536, 8);
  DWORD Result = 0;
  // The limit of 100000 bytes falls within the second piece, but the error shows only in some
  // later write; the pauses give it time to arrive.
  for (int I = 0; I < 400 && Result == 0; ++I) {
    uint64_t Taken = 0;
    Result = NetWriteMovieData(Session, Piece.data(), Piece.size(), &Taken, &Tape);
    Sleep(5);
  }
  EXPECT_EQ(Result, 2003u);
  uint64_t Taken = 0;
  EXPECT_EQ(NetWriteMovieData(Session, Piece.data(), Piece.size(), &Taken, &Tape), 2003u);
}

TEST_F(RemoteDataTest, AServerThatDoesNotTakeTheDataFillsTheQueueAndTimesOut) {
  ::setenv("TAVISK_NET_TIME_SCALE", "0.02", 1); // the writer waits 1.3 s for room
  Data.Draining = false;
  ASSERT_EQ(NetOpenRemoteTape(Session, 21, 1, &Tape), 0u);
  Tape.OpenMode = 1;
  std::vector<uint8_t> Piece(1 << 20, 0x5A);
  DWORD Result = 0;
  int Written = 0;
  // Written also counts the failing write, so an error in the first one leaves it at 1.
  for (; Written < 200 && Result == 0; ++Written) {
    uint64_t Taken = 0;
    Result = NetWriteMovieData(Session, Piece.data(), Piece.size(), &Taken, &Tape);
  }
  // Either the writer's wait for room or the send's silence limit runs out
  // first; both stop the stream, and later writes keep failing.
  EXPECT_TRUE(Result == NET_E_MOVIE_QUEUE_FULL || Result == NET_E_TIMEOUT) << std::hex << Result;
  EXPECT_LT(Written, 200) << "the queue does not grow without end";
  uint64_t Taken = 0;
  EXPECT_NE(NetWriteMovieData(Session, Piece.data(), Piece.size(), &Taken, &Tape), 0u);
  // Lets the server take data again before TearDown closes the tape.
  Data.Draining = true;
}

} // namespace
} // namespace vaultdb::test
