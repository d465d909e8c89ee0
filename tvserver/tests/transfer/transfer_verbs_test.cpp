// Opening and closing tapes, synchronous reads and seeks, uploads and their
// end, and what a connection's end closes.
#include "transfer_fixture.h"

#include "platform/kernel/kernel.h"
#include "vaultdb/vaultdb.h"

#include <future>

namespace tvserver::transfertest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(TransferTest, HandlesAreTheSmallestFreeNumbers) {
  unsigned Tape = makeTape("numbered", pattern(1000));
  EXPECT_EQ(open(Tape).Handle, 1);
  // The same tape opened again gets a handle of its own.
  EXPECT_EQ(open(Tape).Handle, 2);
  EXPECT_EQ(line(verbCloseTape, " 1"), "Tape closed");
  // Handle 2 is still open, so the freed 1 is used again before 3.
  EXPECT_EQ(open(Tape).Handle, 1);
  EXPECT_EQ(line(verbCloseTape, " 1"), "Tape closed");
  EXPECT_EQ(line(verbCloseTape, " 1"), "parameter error") << "a closed handle is unknown";
  EXPECT_EQ(line(verbCloseTape, ""), "parameter error");
  // rfind with position 0 can match at the start alone, so this tests that the reply begins with
  // "Error (", whatever its number is.
  EXPECT_EQ(line(verbReadOpenTape, " 7999").rfind("Error (", 0), 0u) << "a free tape slot";
  // The failed open took no handle: 1 is still the smallest free one.
  EXPECT_EQ(open(Tape).Handle, 1);
}

TEST_F(TransferTest, HandlesOfAnotherConnectionAreOutOfReach) {
  unsigned Tape = makeTape("mine", pattern(1000), indexData({0, 10}));
  Opened Mine = open(Tape);
  ASSERT_EQ(Mine.Handle, 1);

  // A second connection without tapes. Handle 1 exists, but on the first connection, so the
  // replies below show that a handle is looked up together with its owner.
  ConnectionThread Other;
  const std::string H = " 1";
  const struct {
    VerbHandler Verb;
    std::string Args;
    const char *Reply;
  } Cases[] = {
      {verbReadSSG, H + " 100", "Invalid handle value"},
      {verbReadSSX, H + " 100", "Invalid handle value"},
      {verbReadHeadTailSSG, H + " 100", "Invalid handle value"},
      {verbSeekSSG, H + " 0 0", "Invalid handle value"},
      {verbSeekSSX, H + " 0 0", "Invalid handle value"},
      {verbPauseSSG, H, "Invalid handle value"},
      {verbResumeSSG, H, "Invalid handle value"},
      {verbCGetNumIndex, H, "Invalid handle value"},
      {verbCGetIndex, H + " 0 1", "Invalid handle value"},
      {verbCGetNearlyIndex, H + " 0", "Invalid handle value"},
      {verbCloseTape, H, "parameter error"},
      {verbWriteCloseTape, H + " 0", "parameter error"},
  };
  // The two closing verbs answer "parameter error" where the others name the handle. They are in
  // the table to show that a refused close leaves the owner's tape open, which the seek on handle
  // 1 confirms later.
  for (const auto &C : Cases)
    EXPECT_EQ(Other.requestLine(C.Verb, C.Args), C.Reply) << C.Args;

  // The other connection's tapes are its own, and its end closes only them.
  std::string Reply = Other.requestLine(verbReadOpenTape, " " + std::to_string(Tape));
  // The numbers are shared between connections: 1 is taken by the first, so this one gets 2.
  EXPECT_EQ(Reply.rfind("ReadOpen:2 ", 0), 0u) << Reply;
  // Runs on the other connection's own thread, as its transfer state belongs there.
  Other.run([&] { Other.connection().transfer().endConnection(Other.connection()); });
  // Still answered, so the end of the other connection left handle 1 alone.
  EXPECT_EQ(line(verbSeekSSG, " 1 0 10"), "SeekEnd:1");
  EXPECT_EQ(open(Tape).Handle, 2) << "the other connection's handle was released";
  EXPECT_EQ(line(verbCloseTape, " 1"), "Tape closed");
}

TEST_F(TransferTest, SynchronousReadsServeUpTo512KiB) {
  // One full read of 524288 bytes and a rest of 75712, so the second read meets the end of the
  // movie.
  const size_t Size = 600000;
  unsigned Tape = makeTape("large", pattern(Size));
  Opened O = open(Tape);
  const std::string H = " " + std::to_string(O.Handle);

  // Before the client connected its data port.
  EXPECT_EQ(line(verbReadSSG, H + " 100"), "data port not connected");
  EXPECT_EQ(line(verbReadSSX, H + " 100"), "data port not connected");
  EXPECT_EQ(line(verbReadHeadTailSSG, H + " 100"), "data port not connected");
  // Size 0 stays silent even without a data connection, unlike the sized reads above.
  EXPECT_EQ(request(verbReadSSG, H + " 0"), Lines{}) << "streaming asks get no reply";

  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(Movie.connected());
  ASSERT_TRUE(waitConnected(O.Handle));
  // One byte more than the largest read. None of the refused requests may move the position or
  // send data, because the reads that follow must deliver the movie from its first byte.
  EXPECT_EQ(line(verbReadSSG, H + " 524289"), "parameter error");
  EXPECT_EQ(line(verbReadSSG, H + " -1"), "parameter error");
  EXPECT_EQ(line(verbReadSSG, H), "parameter error");
  EXPECT_EQ(line(verbReadSSG, " 9 100"), "Invalid handle value");

  EXPECT_EQ(line(verbReadSSG, H + " 524288"), "MovieData:" + std::to_string(O.Handle) + " 524288");
  // Asks for 100000 and gets the 75712 that are left. The reply names the size really read, so a
  // client must take its count from there.
  EXPECT_EQ(line(verbReadSSG, H + " 100000"),
            "MovieData:" + std::to_string(O.Handle) + " " + std::to_string(Size - 524288));
  // With nothing left the reply changes to the end line, and no bytes go to the data port.
  EXPECT_EQ(line(verbReadSSG, H + " 100000"), "NoMoreData:");
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Movie.read(Size, Got));
  EXPECT_EQ(Got, pattern(Size));
  // The client connected to the movie port alone; each kind of data needs its own connection.
  EXPECT_EQ(line(verbReadSSX, H + " 100"), "data port not connected") << "the index port is apart";
}

TEST_F(TransferTest, HeadAndTailOfTheMovie) {
  unsigned Tape = makeTape("head and tail", pattern(1000));
  Opened O = open(Tape);
  const std::string H = " " + std::to_string(O.Handle);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));

  EXPECT_EQ(line(verbReadHeadTailSSG, H + " 524289"), "parameter error");
  // The 400 is the size of one half: the first 400 bytes and the last 400 follow each other on the
  // port, 800 in all.
  EXPECT_EQ(line(verbReadHeadTailSSG, H + " 400"), "HeadTailData:" + std::to_string(O.Handle) + " 400 * 2");
  std::vector<uint8_t> Block;
  ASSERT_TRUE(Movie.read(800, Block));
  std::vector<uint8_t> Expected = pattern(400);
  // The tail starts at 1000 - 400 = 600.
  std::vector<uint8_t> Tail = pattern(400, 600);
  Expected.insert(Expected.end(), Tail.begin(), Tail.end());
  EXPECT_EQ(Block, Expected);

  // Longer than the movie: both halves hold the whole movie, then zeros.
  EXPECT_EQ(line(verbReadHeadTailSSG, H + " 1500"), "HeadTailData:" + std::to_string(O.Handle) + " 1000 * 2");
  Block.clear();
  ASSERT_TRUE(Movie.read(3000, Block));
  Expected = pattern(1000);
  Expected.resize(1500, 0);
  Expected.insert(Expected.end(), Expected.begin(), Expected.end());
  EXPECT_EQ(Block, Expected);

  // The position is back at the start.
  EXPECT_EQ(line(verbReadSSG, H + " 10"), "MovieData:" + std::to_string(O.Handle) + " 10");
  Block.clear();
  ASSERT_TRUE(Movie.read(10, Block));
  EXPECT_EQ(Block, pattern(10));
}

TEST_F(TransferTest, SeeksMoveTheReadPosition) {
  unsigned Tape = makeTape("seeking", pattern(5000), indexData({0, 100, 200}));
  Opened O = open(Tape);
  const std::string H = " " + std::to_string(O.Handle);
  DataClient Movie(O.MoviePort), Index(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, true, true));

  const struct {
    std::string Args;
    uint64_t Expected; // where the next 10 bytes come from
  } Cases[] = {
      {" 0 1000", 1000},
      {" 1 500", 1510}, // from the position after the 10 bytes read
      {" 2 10", 4990},  // from the end, counted backwards
      {" 7 20", 20},    // another origin counts from the start
  };
  // The order of the cases matters. The relative seek starts where the case before it stopped:
  // 1000 + 10 read + 500 = 1510.
  for (const auto &C : Cases) {
    EXPECT_EQ(line(verbSeekSSG, H + C.Args), "SeekEnd:" + std::to_string(O.Handle)) << C.Args;
    EXPECT_EQ(line(verbReadSSG, H + " 10"), "MovieData:" + std::to_string(O.Handle) + " 10");
    std::vector<uint8_t> Got;
    // Empties the port after each case, so that the next comparison does not begin with bytes of
    // this one.
    ASSERT_TRUE(Movie.read(10, Got));
    EXPECT_EQ(Got, pattern(10, C.Expected)) << C.Args;
  }
  EXPECT_EQ(line(verbSeekSSG, H + " 0"), "parameter error");
  EXPECT_EQ(line(verbSeekSSG, H + " 0 -5").rfind("Error (", 0), 0u) << "before the start";

  // The index has 328 + 3 * 7220 = 21988 bytes; 7220 back from its end is 14768, the start of the
  // third record.
  EXPECT_EQ(line(verbSeekSSX, H + " 2 7220"), "SeekEnd:" + std::to_string(O.Handle));
  // Asks for more than is left and gets one record.
  EXPECT_EQ(line(verbReadSSX, H + " 65536"), "IndexData:" + std::to_string(O.Handle) + " 7220");
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Index.read(7220, Got));
  EXPECT_EQ(Got[0], 3) << "the last record";
  EXPECT_EQ(line(verbReadSSX, H + " 10"), "NoMoreIndex:");
}

TEST_F(TransferTest, SizesOfATape) {
  unsigned Tape = makeTape("sized", pattern(12345), indexData({0, 1}));
  EXPECT_EQ(line(verbGetMovieSize, " " + std::to_string(Tape)), "MovieSize:12345");
  // 328 bytes of header and two records of 7220 make 14768.
  EXPECT_EQ(line(verbGetIndexSize, " " + std::to_string(Tape)), "IndexSize:" + std::to_string(328 + 2 * 7220));
  EXPECT_EQ(line(verbGetMovieSize, " 7999"), "Error (1009)");
  EXPECT_EQ(line(verbGetIndexSize, ""), "parameter error");
}

// Movie data of an MPEG-2 program stream at program_mux_rate 125 (6250
// bytes a second).
std::vector<uint8_t> mpeg2Upload(size_t Size) {
  // The pattern fills the data and the 13 bytes of the pack header replace its start. Size must be
  // at least 13, as the copy does not check it.
  std::vector<uint8_t> Data = pattern(Size);
  // The last three bytes hold the rate: 0 << 14, 1 << 6 and 61 add up to 125, in units of 50 bytes
  // a second. The low two bits of the last byte are markers and do not count.
  const uint8_t Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0, 0, 0, 0, 0, 0x00, 0x01, (61 << 2) | 3};
  std::copy(std::begin(Pack), std::end(Pack), Data.begin());
  return Data;
}

TEST_F(TransferTest, AnUploadThatReachesItsSizeIsKeptWithItsLength) {
  unsigned Tape = makeTape("upload", {});
  Opened O = open(Tape, true);
  ASSERT_EQ(O.Handle, 1);
  DataClient Movie(O.MoviePort), Index(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, true, true));
  std::vector<uint8_t> MovieBytes = mpeg2Upload(625000); // 100 s at 6250 bytes a second
  std::vector<uint8_t> IndexBytes = indexData({0, 5000});
  ASSERT_TRUE(Movie.send(MovieBytes));
  ASSERT_TRUE(Index.send(IndexBytes));
  // The size announced is that of movie and index together, 625000 + 14768 = 639768. The two
  // arrive on separate connections, so the close has to wait for both.
  EXPECT_EQ(line(verbWriteCloseTape, args({O.Handle, static_cast<long long>(MovieBytes.size() + IndexBytes.size())})),
            "Tape closed");

  Server->run([&] {
    TapeInfo *Info = nullptr;
    ASSERT_EQ(KavoGetTapeInfo(Server->window(), Tape, &Info), 0u);
    EXPECT_EQ(Info->MovieSize, int64_t(MovieBytes.size()));
    EXPECT_EQ(Info->IndexInfoSize, int64_t(IndexBytes.size()));
    // The length is in milliseconds: 625000 / 6250 = 100 s.
    EXPECT_EQ(Info->Length, 100000u);
    // The information was handed out by the database and is given back through the same window.
    KavoFreeTape(Server->window(), Info);
  });
  // The data is the data sent.
  Opened R = open(Tape);
  DataClient Reader(R.MoviePort);
  ASSERT_TRUE(waitConnected(R.Handle));
  EXPECT_EQ(line(verbReadSSG, args({R.Handle, 524288})), "MovieData:1 524288");
  // The rest after one full read: 625000 - 524288 = 100712. The handle is 1 again because the
  // upload gave it back when it was closed.
  EXPECT_EQ(line(verbReadSSG, args({R.Handle, 524288})), "MovieData:1 100712");
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Reader.read(MovieBytes.size(), Got));
  EXPECT_EQ(Got, MovieBytes);
}

TEST_F(TransferTest, AnUploadClosedWithCloseTapeIsKept) {
  unsigned Tape = makeTape("closed upload", {});
  Opened O = open(Tape, true);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  std::vector<uint8_t> MovieBytes = mpeg2Upload(62500); // 10 s
  ASSERT_TRUE(Movie.send(MovieBytes));
  // The client ends its side first. verbCloseTape carries no size, so unlike verbWriteCloseTape it
  // has no total to compare the received bytes with.
  Movie.close();
  Sleep(200); // the bytes reach the server's socket
  EXPECT_EQ(line(verbCloseTape, args({O.Handle})), "Tape closed");
  EXPECT_EQ(line(verbGetMovieSize, args({Tape})), "MovieSize:62500");
  Server->run([&] {
    TapeInfo *Info = nullptr;
    ASSERT_EQ(KavoGetTapeInfoLight(Server->window(), Tape, &Info), 0u);
    // 62500 bytes at 6250 a second are 10 s, so this way of closing sets the length too.
    EXPECT_EQ(Info->Length, 10000u);
    KavoFreeTape(Server->window(), Info);
  });
}

TEST_F(TransferTest, WriteCloseWithSizeZeroDeletesTheUpload) {
  unsigned Tape = makeTape("given up", {});
  Opened O = open(Tape, true);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  ASSERT_TRUE(Movie.send(pattern(1000)));
  // Size 0 gives the upload up: the 1000 bytes already sent do not keep the tape, and the reply
  // differs from that of a normal close.
  EXPECT_EQ(line(verbWriteCloseTape, args({O.Handle, 0})), "Closed and Delete");
  EXPECT_EQ(line(verbGetMovieSize, args({Tape})), "Error (1009)") << "the tape is gone";
  EXPECT_EQ(open(makeTape("next", pattern(10))).Handle, O.Handle) << "the handle is free again";
}

TEST_F(TransferTest, WriteCloseOfAReadHandleLeavesTheTapeAsItWas) {
  unsigned Tape = makeTape("read only", pattern(1000));
  Opened O = open(Tape);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  // On a write handle this would delete the tape. The handle is open for reading, so the request
  // has to be refused before anything is deleted.
  EXPECT_EQ(line(verbWriteCloseTape, args({O.Handle, 0})), "parameter error");
  EXPECT_EQ(line(verbWriteCloseTape, args({O.Handle, 1000})), "parameter error");
  EXPECT_EQ(line(verbWriteCloseTape, args({O.Handle})), "parameter error");
  EXPECT_EQ(line(verbGetMovieSize, args({Tape})), "MovieSize:1000");
  // Reading the full 1000 bytes also shows that the refused closes did not move the position.
  EXPECT_EQ(line(verbReadSSG, args({O.Handle, 1000})), "MovieData:1 1000") << "the handle still works";
  Opened W = open(makeTape("upload", {}), true);
  // A negative size is refused even on a write handle, and is not taken for the 0 that deletes.
  EXPECT_EQ(line(verbWriteCloseTape, args({W.Handle, -1})), "parameter error");
}

TEST_F(TransferTest, AnUploadThatNeverReachesItsSizeIsDeletedAfterTenSeconds) {
  unsigned Tape = makeTape("short upload", {});
  unsigned Other = makeTape("other", pattern(100));
  Opened O = open(Tape, true);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  // Sends 1000 of the 5000 bytes announced below, so the total can never be reached.
  ASSERT_TRUE(Movie.send(pattern(1000)));

  ULONGLONG Start = GetTickCount64();
  // The request blocks until the server gives up, so it runs on a thread of its own and leaves
  // this one free to try a second connection.
  auto Closing = std::async(std::launch::async, [&] { return request(verbWriteCloseTape, args({O.Handle, 5000})); });
  Sleep(500);
  // Meanwhile another connection opens and closes tapes without waiting.
  ConnectionThread Second;
  ULONGLONG Asked = GetTickCount64();
  std::string Reply = Second.requestLine(verbReadOpenTape, args({Other}));
  // The limit lies well under the 10 s of the pending close. An open that had to wait for it would
  // take about 9.5 s from here.
  EXPECT_LT(GetTickCount64() - Asked, 3000u) << "the other connection was held up";
  EXPECT_EQ(Reply.rfind("ReadOpen:", 0), 0u) << Reply;
  // Waits for the close to be answered, so the time taken next covers the whole wait.
  EXPECT_EQ(Closing.get(), Lines{"unmatch size"});
  ULONGLONG Elapsed = GetTickCount64() - Start;
  // Start was taken before the request, so less than 10 s here means that the server gave up too
  // early.
  EXPECT_GE(Elapsed, 10000u);
  EXPECT_LT(Elapsed, 15000u);
  EXPECT_EQ(line(verbGetMovieSize, args({Tape})), "Error (1009)") << "the tape is deleted";
}

TEST_F(TransferTest, TheEndOfAConnectionClosesItsTapesAndDiscardsItsUploads) {
  unsigned Kept = makeTape("kept", pattern(100));
  unsigned Upload = makeTape("unfinished", {});
  Opened R = open(Kept);
  Opened W = open(Upload, true);
  DataClient Movie(R.MoviePort), UploadMovie(W.MoviePort);
  ASSERT_TRUE(waitConnected(R.Handle));
  ASSERT_TRUE(waitConnected(W.Handle));
  ASSERT_TRUE(UploadMovie.send(pattern(500)));
  // Gives the 500 bytes time to arrive, so that the connection ends with a partly written upload.
  Sleep(100);

  // Ends the transfers of the connection but keeps the object itself, so the checks below can
  // still send their requests through it.
  Server->run([&] { Server->connection().transfer().endConnection(Server->connection()); });
  // The same error as for a tape deleted by verbWriteCloseTape: the created tape is gone as well,
  // not just its data.
  EXPECT_EQ(line(verbGetMovieSize, args({Upload})), "Error (1009)") << "the upload is discarded";
  EXPECT_EQ(line(verbGetMovieSize, args({Kept})), "MovieSize:100");
  EXPECT_EQ(line(verbCloseTape, args({R.Handle})), "parameter error") << "closed with the connection";
  // Both handles are free again, and the tape that was read can be deleted
  // (it is no longer open).
  EXPECT_EQ(open(Kept).Handle, 1);
  EXPECT_EQ(open(Kept).Handle, 2);
  Server->run([&] {
    // Read on the connection thread, where the lines are written.
    std::vector<std::string> Logs = Server->connection().logLines();
    EXPECT_FALSE(Logs.empty());
  });
}

} // namespace
} // namespace tvserver::transfertest
