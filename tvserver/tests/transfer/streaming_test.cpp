// Continuous streaming on the data ports: to the end of a tape, following a
// recording that another client writes meanwhile, paused and resumed, and
// restarted by a seek.
#include "transfer_fixture.h"

#include "tvserver/transfer/capsule_index.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace tvserver::transfertest {
namespace {

using Lines = std::vector<std::string>;

// The fixture's open() asks once and fails the test on an unexpected reply. Tests that race with a
// recorder use openRecording instead, which keeps asking.
class StreamingTest : public TransferTest {
protected:
  // Opens a tape that is being recorded; a reader can open it once the
  // recorder has written something.
  Opened openRecording(unsigned TapeID) {
    // Asks again every 50 ms for about 10 s. Giving up records a failure without stopping the
    // test, so callers must check that Handle is not 0 before they use the ports.
    ULONGLONG Start = GetTickCount64();
    for (;;) {
      std::string Reply = line(verbReadOpenTape, args({TapeID}));
      Opened O;
      // The result 3 means that the handle and both ports were read. An error reply converts
      // nothing, and O is new in each round, so no partly filled value is carried over.
      if (std::sscanf(Reply.c_str(), "ReadOpen:%d %u %u", &O.Handle, &O.MoviePort, &O.IndexPort) == 3)
        return O;
      if (GetTickCount64() - Start > 10000) {
        ADD_FAILURE() << "cannot open the recording: " << Reply;
        return Opened{};
      }
      Sleep(50);
    }
  }
};

TEST_F(StreamingTest, AFinishedTapeStreamsToItsEnd) {
  // 3145728 + 12345 = 3158073 bytes, an odd number, so the tape cannot end on the boundary of an
  // even block size and the last piece sent is a short one.
  const size_t Size = 3 * 1048576 + 12345;
  unsigned Tape = makeTape("finished", pattern(Size));
  Opened O = open(Tape);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  // The count is taken before the request, so that a line sent right after it is still found when
  // the waits and linesFrom start at First.
  size_t First = Server->connection().lineCount();
  // Size 0 asks for streaming. The request itself gets no reply; the lines checked below arrive
  // later, when the stream reaches the end.
  EXPECT_EQ(request(verbReadSSG, args({O.Handle, 0})), Lines{});
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Movie.read(Size, Got));
  EXPECT_EQ(Got, pattern(Size));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreData:", First, 10000));
  ASSERT_TRUE(Server->connection().waitForLine(".", First, 10000));
  // Compares the whole list, so a repeated end, a further line or the reverse order fails here
  // although both waits succeeded.
  EXPECT_EQ(Server->connection().linesFrom(First), (Lines{"NoMoreData:", "."}));
}

TEST_F(StreamingTest, AStreamFollowsARecordingToItsEnd) {
  unsigned Tape = makeTape("live", {});
  const size_t Piece = 65536, Pieces = 40; // 2.5 MiB over 4 s
  Recorder Recording(Tape, [&](HWND Window, TapeInfo *T) {
    std::vector<uint8_t> Header = indexData({});
    writeIndex(Window, T, Header.data(), Header.size());
    for (size_t I = 0; I < Pieces; ++I) {
      // The second argument is the offset in the pattern. Piece 2 starts at 131072, so the 40
      // pieces join into the same bytes as pattern(Piece * Pieces), which the reader expects
      // below.
      writeMovie(Window, T, pattern(Piece, I * Piece));
      Sleep(100);
    }
  });
  ASSERT_EQ(Recording.OpenResult, 0u);
  Opened O = openRecording(Tape);
  ASSERT_NE(O.Handle, 0);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  size_t First = Server->connection().lineCount();
  EXPECT_EQ(request(verbReadSSG, args({O.Handle, 0})), Lines{});

  std::vector<uint8_t> Got;
  // The limit of 40 s leaves room beyond the 4 s of recording, because the last bytes cannot
  // arrive before they are written.
  ASSERT_TRUE(Movie.read(Piece * Pieces, Got, 40000)) << "only " << Got.size() << " bytes arrived";
  EXPECT_EQ(Got, pattern(Piece * Pieces));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreData:", First, 15000));
  // Taken before the join. The join waits for the recorder, so a time taken after it would be late
  // enough even if the stream had ended too early. ClosingAt is read after the join, when the
  // recorder is done with it.
  ULONGLONG EndSeen = GetTickCount64();
  Recording.join();
  EXPECT_GE(EndSeen, Recording.ClosingAt.load()) << "the end came before the recording ended";
  ASSERT_TRUE(Server->connection().waitForLine(".", First, 10000));
  EXPECT_EQ(Server->connection().linesFrom(First), (Lines{"NoMoreData:", "."}));
  // Reads until nothing has come for 200 ms, so that a stream still sending after its end line
  // would be noticed.
  EXPECT_TRUE(Movie.readUntilQuiet(200).empty()) << "nothing after the end";
}

TEST_F(StreamingTest, TheIndexOfARecordingStreamsAsItIsWritten) {
  unsigned Tape = makeTape("live index", {});
  const size_t Records = 12; // one each half second
  std::vector<uint64_t> Positions;
  for (size_t I = 0; I < Records; ++I)
    Positions.push_back(I * 65536);
  std::vector<uint8_t> Index = indexData(Positions);
  Recorder Recording(Tape, [&](HWND Window, TapeInfo *T) {
    // Writes the header alone, so the index starts without records and each of them becomes
    // readable at its own half second.
    writeIndex(Window, T, Index.data(), capsule::HeaderSize);
    for (size_t I = 0; I < Records; ++I) {
      writeMovie(Window, T, pattern(65536, I * 65536));
      writeIndex(Window, T, Index.data() + capsule::HeaderSize + I * capsule::RecordSize, capsule::RecordSize);
      Sleep(500);
    }
  });
  ASSERT_EQ(Recording.OpenResult, 0u);
  Opened O = openRecording(Tape);
  ASSERT_NE(O.Handle, 0);
  DataClient IndexClient(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, false, true));
  size_t First = Server->connection().lineCount();
  EXPECT_EQ(request(verbReadSSX, args({O.Handle, 0})), Lines{});
  std::vector<uint8_t> Got;
  // Asks for no more than the header and one record. The recorder needs about 6 s for its 12
  // records, so this read can finish long before the tape is closed.
  ASSERT_TRUE(IndexClient.read(capsule::HeaderSize + capsule::RecordSize, Got, 40000));
  // ClosedAt stays 0 until the recorder has closed the tape. This must be checked before the
  // second read, which waits for records written up to the end.
  EXPECT_EQ(Recording.ClosedAt.load(), 0u) << "the first record came only after the recording ended";
  // read appends to Got, so the size still to come is the whole index less what the first read
  // left there.
  ASSERT_TRUE(IndexClient.read(Index.size() - Got.size(), Got, 40000)) << "only " << Got.size() << " bytes arrived";
  // Leaves out the header, which need not match the bytes written, and compares the records. Got
  // has exactly the size of Index here, so the comparison stays within both.
  EXPECT_TRUE(std::equal(Got.begin() + capsule::HeaderSize, Got.end(), Index.begin() + capsule::HeaderSize));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreIndex:", First, 15000));
  Recording.join();
}

TEST_F(StreamingTest, IndexRecordsOfARecordingAreCountedFromTheWrittenSize) {
  unsigned Tape = makeTape("counted while recording", {});
  // Two promises order the threads: Stamped tells the test that the second movie write is done,
  // and Release lets the recorder go on to its end. In between the tape stays open for writing
  // while the test asks for the count.
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  std::promise<void> Stamped;
  // The header claims 7 records; 3 are written while the recording runs.
  std::vector<uint8_t> Index = indexData({0, 100, 200});
  // Changes the count in the header from 3 to 7 and leaves the size of the data alone, so that the
  // two ways of counting give different answers.
  Index[16] = 7;
  Recorder Recording(Tape, [&](HWND Window, TapeInfo *T) {
    writeIndex(Window, T, Index.data(), Index.size());
    writeMovie(Window, T, pattern(1000));
    // The writer tells readers its sizes on a write more than 2 s after
    // the last time it did.
    Sleep(3200);
    writeMovie(Window, T, pattern(1000, 1000));
    Stamped.set_value();
    Released.wait();
  });
  // The recorder ends however this test ends.
  struct Releaser {
    std::promise<void> &P;
    bool Done = false;
    // A promise can be set once and throws on a second attempt. Done makes the explicit call and
    // the later one from the destructor work together.
    void operator()() {
      if (!std::exchange(Done, true))
        P.set_value();
    }
    // A failed ASSERT leaves the test early, with the recorder still waiting on Released. This
    // object is declared after Recording and so destroyed before it, which ends that wait first.
    ~Releaser() { (*this)(); }
  } ReleaseRecording{Release};
  ASSERT_EQ(Recording.OpenResult, 0u);
  Opened O = openRecording(Tape);
  ASSERT_NE(O.Handle, 0);
  Stamped.get_future().wait();
  // The index holds 328 + 3 * 7220 = 21988 bytes, and (21988 - 328) / 7220 gives 3, whatever the
  // header claims.
  EXPECT_EQ(line(verbCGetNumIndex, args({O.Handle})), "NumIndex:3");
  ReleaseRecording();
  Recording.join();
  EXPECT_EQ(line(verbCGetNumIndex, args({O.Handle})), "NumIndex:7") << "a finished tape's header counts";
}

TEST_F(StreamingTest, PauseHoldsTheStreamAndResumeContinuesIt) {
  // Larger than what the sockets between us can hold, so that the stream
  // is still running when it is paused.
  const size_t Size = 40 * 1048576;
  unsigned Tape = makeTape("paused", pattern(Size));
  Opened O = open(Tape);
  const std::string H = args({O.Handle});
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  size_t First = Server->connection().lineCount();
  EXPECT_EQ(request(verbReadSSG, H + " 0"), Lines{});
  Sleep(300);
  EXPECT_EQ(line(verbPauseSSG, H), "Pause:" + std::to_string(O.Handle));
  // Takes what was already on its way when the pause was answered. It returns after 500 ms without
  // data, which a stream that ran on would not allow before the end of the tape.
  std::vector<uint8_t> Before = Movie.readUntilQuiet(500);
  ASSERT_GT(Before.size(), 0u);
  // Both bounds matter: no data would mean that the stream had not begun, and the full size that
  // it had finished before the pause.
  ASSERT_LT(Before.size(), Size);
  // The one line since First is the reply to the pause itself.
  EXPECT_EQ(Server->connection().linesFrom(First).size(), 1u) << "no end while paused";

  EXPECT_EQ(line(verbResumeSSG, H), "Resume:" + std::to_string(O.Handle));
  std::vector<uint8_t> Got = Before;
  // Reads exactly the missing rest behind Before, so a gap or a repeated block at the pause shows
  // up in the comparison.
  ASSERT_TRUE(Movie.read(Size - Before.size(), Got));
  EXPECT_TRUE(Got == pattern(Size));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreData:", First, 10000));

  // Resumed after the end, the stream looks again and ends again.
  size_t Again = Server->connection().lineCount();
  EXPECT_EQ(line(verbResumeSSG, H), "Resume:" + std::to_string(O.Handle));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreData:", Again, 10000));
  EXPECT_EQ(line(verbPauseSSG, " 99"), "Invalid handle value");
  EXPECT_EQ(line(verbResumeSSG, ""), "parameter error");
}

TEST_F(StreamingTest, SeekDuringStreamingGoesOnFromTheNewPosition) {
  // Far is 41943040 - 1048576 - 777 = 40893687, which leaves 1049353 bytes to stream after the
  // seek.
  const size_t Size = 40 * 1048576, Far = Size - 1048576 - 777;
  unsigned Tape = makeTape("sought", pattern(Size));
  Opened O = open(Tape);
  const std::string H = args({O.Handle});
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(waitConnected(O.Handle));
  size_t First = Server->connection().lineCount();
  EXPECT_EQ(request(verbReadSSG, H + " 0"), Lines{});
  Sleep(300);
  EXPECT_EQ(line(verbSeekSSG, H + " 0 " + std::to_string(Far)), "SeekEnd:" + std::to_string(O.Handle));

  // How much was sent before the seek depends on timing, so the test reads until 1.5 s pass
  // without data instead of asking for a fixed size.
  std::vector<uint8_t> Got = Movie.readUntilQuiet(1500);
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreData:", First, 10000));
  // What was sent before the seek, then the data from the new position on.
  ASSERT_GT(Got.size(), Size - Far);
  size_t Before = Got.size() - (Size - Far);
  // A stream that ignored the seek would deliver 41943040 bytes, which makes Before 41943040 -
  // 1049353 = 40893687, equal to Far, and fails here. The comparison of the bytes alone would
  // accept it.
  EXPECT_LT(Before, Far) << "the stream went on to the new position without the rest of the old block";
  std::vector<uint8_t> Expected = pattern(Before);
  std::vector<uint8_t> Rest = pattern(Size - Far, Far);
  Expected.insert(Expected.end(), Rest.begin(), Rest.end());
  EXPECT_TRUE(Got == Expected);
}

TEST_F(StreamingTest, TheIndexStreamsOnItsOwnPort) {
  std::vector<uint8_t> Index = indexData({0, 1, 2, 3});
  unsigned Tape = makeTape("index stream", pattern(100), Index);
  Opened O = open(Tape);
  DataClient IndexClient(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, false, true));
  size_t First = Server->connection().lineCount();
  EXPECT_EQ(request(verbReadSSX, args({O.Handle, 0})), Lines{});
  std::vector<uint8_t> Got;
  ASSERT_TRUE(IndexClient.read(Index.size(), Got));
  // The database stamps the capsule's UID into the header when it closes
  // the tape; the records are as written.
  EXPECT_TRUE(std::equal(Got.begin() + 328, Got.end(), Index.begin() + 328));
  ASSERT_TRUE(Server->connection().waitForLine("NoMoreIndex:", First, 10000));
  ASSERT_TRUE(Server->connection().waitForLine(".", First, 10000));
  EXPECT_EQ(Server->connection().linesFrom(First), (Lines{"NoMoreIndex:", "."}));
}

} // namespace
} // namespace tvserver::transfertest
