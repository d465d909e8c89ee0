// The data ports of the real program: a recording streamed while it is
// written, an upload with its length, index blocks with palette dithering.
// The test process is a database client of the same machine as the server:
// it makes the tapes and records while the server streams.
#include "data_client.h"

#include "tvserver/tests/support/server_process.h"
#include "tvserver/transfer/capsule_index.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <filesystem>

namespace tvserver::transfertest {
namespace {

using Lines = std::vector<std::string>;

// Brings together the server program, a command connection to it, and this process as a second
// database client through the window Me. Tapes are made through Me, then opened and read through
// Command, so a test sees the server handle data that another process wrote.
class ProgramTransferTest : public tvserver::test::ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A failed ASSERT in the base set-up only leaves that function, so the failure has to be asked
    // for here.
    if (HasFatalFailure())
      return;
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "ProgramTransferTest";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "ProgramTransferTest", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
    ASSERT_TRUE(startServer());
    ASSERT_TRUE(Command.connect(port()));
    ASSERT_EQ(Command.request("Initialize"), Lines{"Initialize OK"});
  }
  // Also runs when SetUp stopped halfway, hence the checks for a running server and for the
  // window. The connection is closed before the server is stopped, and the base class is torn down
  // last.
  void TearDown() override {
    Command.close();
    if (serverRunning())
      stopServer();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    ServerTest::TearDown();
  }

  // Without movie and index data the tape is only created and not opened, which leaves it free for
  // a recorder or an upload to write. With either of them, both writes are made, the missing one
  // with no bytes.
  unsigned makeTape(const char *Name, const std::vector<uint8_t> &Movie = {},
                    const std::vector<uint8_t> &Index = {}) {
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, Name, 1, "tests", 0, 1), 0u);
    if (Movie.empty() && Index.empty())
      return Id;
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    writeMovie(Me, Tape, Movie);
    writeIndex(Me, Tape, Index.data(), Index.size());
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }

  // A Handle of 0 means that the open failed; the tests check for it before they use the ports.
  struct Opened {
    int Handle = 0;
    unsigned MoviePort = 0, IndexPort = 0;
  };
  // "ReadOpenTape" / "WriteOpenTape", retried while the tape cannot be
  // opened yet (a recording that has written nothing).
  Opened open(unsigned TapeID, const char *Verb = "ReadOpenTape", const char *Prefix = "ReadOpen:%d %u %u") {
    // The pauses alone add up to ten seconds. All three numbers must be read from a single reply
    // line: "ReadOpen:1 5001 5002" gives handle 1, movie port 5001 and index port 5002. O is new
    // in each round, so a half-read reply leaves nothing behind.
    for (int Try = 0; Try < 100; ++Try) {
      std::optional<Lines> Reply = Command.request(Verb + args({TapeID}));
      Opened O;
      if (Reply && Reply->size() == 1 && std::sscanf((*Reply)[0].c_str(), Prefix, &O.Handle, &O.MoviePort,
                                                     &O.IndexPort) == 3)
        return O;
      Sleep(100);
    }
    ADD_FAILURE() << "cannot open tape " << TapeID;
    return {};
  }

  HWND Me = nullptr;
  tvserver::test::CommandClient Command;
};

TEST_F(ProgramTransferTest, StreamsARecordingAsItIsWritten) {
  unsigned Tape = makeTape("live");
  // 30 pieces of 65536 bytes are 1966080 bytes, and the pauses of 100 ms stretch the recording to
  // at least three seconds, so the client reads while the tape is still growing.
  const size_t Piece = 65536, Pieces = 30;
  // The body uses Piece and Pieces by reference. They are declared before Recording, whose
  // destructor joins the thread, so they outlive it even when an ASSERT leaves the test early.
  Recorder Recording(Tape, [&](HWND Window, TapeInfo *T) {
    std::vector<uint8_t> Header = indexData({});
    writeIndex(Window, T, Header.data(), Header.size());
    for (size_t I = 0; I < Pieces; ++I) {
      writeMovie(Window, T, pattern(Piece, I * Piece));
      Sleep(100);
    }
  });
  ASSERT_EQ(Recording.OpenResult, 0u);
  Opened O = open(Tape);
  ASSERT_NE(O.Handle, 0);
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(Movie.connected());
  EXPECT_EQ(Command.request("ReadSSG" + args({O.Handle, 0})), Lines{}) << "streaming starts without a reply";

  std::vector<uint8_t> Got;
  ASSERT_TRUE(Movie.read(Piece * Pieces, Got, 40000)) << "only " << Got.size() << " bytes arrived";
  EXPECT_TRUE(Got == pattern(Piece * Pieces));
  // This line comes unasked when the stream ends, so it is read separately and not as the answer
  // to a request.
  EXPECT_EQ(Command.readReply(15000), Lines{"NoMoreData:"});
  Recording.join();
  EXPECT_EQ(Command.request("CloseTape" + args({O.Handle})), Lines{"Tape closed"});
}

// The command connection's peer is the only one a data port may serve. A stranger's connect still
// succeeds, because the system completes it; the refusal shows in the close that follows.
// Afterwards the movie port must still accept the rightful client.
TEST_F(ProgramTransferTest, DataPortsServeOnlyTheCommandConnectionsPeer) {
  unsigned Tape = makeTape("guarded", pattern(4096));
  Opened O = open(Tape);
  ASSERT_NE(O.Handle, 0);
  for (unsigned Port : {O.MoviePort, O.IndexPort}) {
    DataClient Stranger(Port, "127.0.0.2");
    ASSERT_TRUE(Stranger.connected());
    EXPECT_TRUE(Stranger.closedWithin(5000)) << "another address took port " << Port;
  }
  DataClient Movie(O.MoviePort);
  ASSERT_TRUE(Movie.connected());
  EXPECT_EQ(Command.request("ReadSSG" + args({O.Handle, 4096})),
            Lines{"MovieData:" + std::to_string(O.Handle) + " 4096"});
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Movie.read(4096, Got));
  EXPECT_TRUE(Got == pattern(4096));

  // An upload port takes no data from anyone else either.
  unsigned Upload = makeTape("upload target");
  Opened W = open(Upload, "WriteOpenTape", "WriteOpen:%d %u %u");
  ASSERT_NE(W.Handle, 0);
  DataClient Intruder(W.MoviePort, "127.0.0.2");
  ASSERT_TRUE(Intruder.connected());
  // The result is ignored because the server may already have closed the connection.
  Intruder.send(pattern(1000));
  EXPECT_TRUE(Intruder.closedWithin(5000));
  // The announced size equals what the intruder sent. Had its 1000 bytes been taken, the sizes
  // would match and the tape would close normally.
  EXPECT_EQ(Command.request("WriteCloseTape" + args({W.Handle, 1000}), 15000), Lines{"unmatch size"});
}

// The one movie data file of a tape: the file of the machine whose size is
// the tape's movie size (the tests' tapes have distinct sizes).
std::filesystem::path movieFileOfSize(const std::filesystem::path &Root, uintmax_t Size) {
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(Root))
    if (Entry.is_regular_file() && Entry.file_size() == Size)
      return Entry.path();
  // An empty path tells the caller that no file has this size.
  return {};
}

TEST_F(ProgramTransferTest, AReadErrorReachesTheClientAsAnError) {
  // An unusual size, because the movie's file is found by its size alone.
  const size_t Size = 123457;
  unsigned Tape = makeTape("damaged", pattern(Size));
  std::filesystem::path Movie = movieFileOfSize(rootHostPath(), Size);
  ASSERT_FALSE(Movie.empty());
  Opened O = open(Tape);
  ASSERT_NE(O.Handle, 0);
  DataClient Port(O.MoviePort);
  ASSERT_TRUE(Port.connected());
  // The data vanishes under the reader's position: a failed read, not the
  // end of the tape.
  EXPECT_EQ(Command.request("SeekSSG" + args({O.Handle, 0, 100000})),
            Lines{"SeekEnd:" + std::to_string(O.Handle)});
  // The reader stands at 100000, now 50000 bytes beyond the end of the file, while the tape was
  // closed with 123457 bytes. That difference is what separates a damaged tape from one read to
  // its end.
  std::filesystem::resize_file(Movie, 50000);
  std::optional<Lines> Reply = Command.request("ReadSSG" + args({O.Handle, 65536}));
  ASSERT_TRUE(Reply);
  ASSERT_EQ(Reply->size(), 1u);
  // rfind with position 0 tests only the start of the line, so the error code itself is left open.
  EXPECT_EQ((*Reply)[0].rfind("Error (", 0), 0u) << (*Reply)[0];
  // Streaming ends with the error too.
  EXPECT_EQ(Command.request("ReadSSG" + args({O.Handle, 0})), Lines{});
  // The request to stream was answered with no lines; the error follows later as a line of its
  // own.
  Reply = Command.readReply(10000);
  ASSERT_TRUE(Reply);
  ASSERT_EQ(Reply->size(), 1u);
  EXPECT_EQ((*Reply)[0].rfind("Error (", 0), 0u) << (*Reply)[0];
  // The errors do not close the tape: its handle is still valid and has to be closed as usual.
  EXPECT_EQ(Command.request("CloseTape" + args({O.Handle})), Lines{"Tape closed"});
}

TEST_F(ProgramTransferTest, AnUploadGetsItsLengthFromThePackHeader) {
  unsigned Tape = makeTape("uploaded");
  Opened O = open(Tape, "WriteOpenTape", "WriteOpen:%d %u %u");
  ASSERT_NE(O.Handle, 0);
  // MPEG-2 packs at program_mux_rate 125: 6250 bytes a second.
  std::vector<uint8_t> MovieBytes = pattern(62500);
  // The rate is a 22-bit field spread over the last three bytes, with two marker bits at the end:
  // 0x00 gives 0, 0x01 gives 1 * 64 and the last byte gives 61, together 125. In units of 50 bytes
  // a second that is 6250.
  const uint8_t Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0, 0, 0, 0, 0, 0x00, 0x01, (61 << 2) | 3};
  std::copy(std::begin(Pack), std::end(Pack), MovieBytes.begin());
  std::vector<uint8_t> IndexBytes = indexData({0, 30000});
  {
    DataClient Movie(O.MoviePort), Index(O.IndexPort);
    ASSERT_TRUE(Movie.send(MovieBytes));
    ASSERT_TRUE(Index.send(IndexBytes));
    // The announced size covers both ports, movie and index bytes together.
    EXPECT_EQ(Command.request("WriteCloseTape" + args({O.Handle, static_cast<long long>(MovieBytes.size() +
                                                                                    IndexBytes.size())}),
                              15000),
              Lines{"Tape closed"});
  }
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, Tape, &Info), 0u);
  EXPECT_EQ(Info->MovieSize, 62500);
  // 62500 bytes at 6250 bytes a second last 10 seconds, which is 10000 in milliseconds.
  EXPECT_EQ(Info->Length, 10000u);
  KavoFreeTape(Me, Info);
}

TEST_F(ProgramTransferTest, IndexBlocksCarryDitheredThumbnails) {
  unsigned Tape = makeTape("indexed", pattern(1000), indexData({0, 400, 800}, 0xFF));
  Opened O = open(Tape);
  ASSERT_NE(O.Handle, 0);
  DataClient Index(O.IndexPort);
  std::string Palette = "CSetThumbnailPalette";
  for (int I = 0; I < 256; ++I)
    Palette += I >= 200 ? " f0f0f0" : " 000000";
  EXPECT_EQ(Command.request(Palette), Lines{"Palette:OK"});
  EXPECT_EQ(Command.request("CGetNumIndex" + args({O.Handle})), Lines{"NumIndex:3"});
  // Five records are asked for from record 1 on, but only records 1 and 2 of the three remain.
  EXPECT_EQ(Command.request("CGetIndex" + args({O.Handle, 1, 5})), Lines{"IndexData:2"});
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Index.read(2 * capsule::ReplyBlockSize, Got));
  EXPECT_EQ(capsule::recordPosition(Got.data()), 400u);
  EXPECT_EQ(capsule::recordPosition(Got.data() + capsule::ReplyBlockSize), 800u);
  // Each thumbnail has 4800 pixels, and all of them must map to entry 200, the first of the light
  // colours. The record heads add nothing to the count: their numbers 2 and 3 and the positions
  // 400 and 800 contain no byte of value 200.
  EXPECT_EQ(std::count(Got.begin(), Got.end(), 200), 2 * 4800);
  // 799 lies just below record 2 at 800, so the last record not beyond it is record 1 at 400.
  EXPECT_EQ(Command.request("CGetNearlyIndex" + args({O.Handle, 799})), Lines{"IndexNo:1"});
}

TEST_F(ProgramTransferTest, ADroppedConnectionClosesItsTapesAndDiscardsItsUpload) {
  unsigned Upload = makeTape("dropped upload");
  unsigned Read = makeTape("read", pattern(100));
  Opened W = open(Upload, "WriteOpenTape", "WriteOpen:%d %u %u");
  Opened R = open(Read);
  // Handles count up from 1 in the order of opening; the end of the test relies on this to see
  // that they were given back.
  ASSERT_EQ(W.Handle, 1);
  ASSERT_EQ(R.Handle, 2);
  DataClient Movie(W.MoviePort);
  ASSERT_TRUE(Movie.send(pattern(1000)));
  Command.close();

  // The server notices the close on its own time.
  ULONGLONG Start = GetTickCount64();
  TapeInfo *Info = nullptr;
  // Polls until the tape can no longer be found or ten seconds have passed. Each successful query
  // hands out a new Info, which is freed before the next one.
  while (KavoGetTapeInfoLight(Me, Upload, &Info) == 0 && GetTickCount64() - Start < 10000) {
    KavoFreeTape(Me, Info);
    Info = nullptr;
    Sleep(50);
  }
  KavoFreeTape(Me, Info);
  EXPECT_NE(KavoGetTapeInfoLight(Me, Upload, &Info), 0u) << "the unfinished upload is deleted";
  // The tape that was read is closed (right after the upload): it can be
  // deleted without force.
  DWORD Deleted = 0;
  Start = GetTickCount64();
  // Only the result 1032 is tried again; any other ends the loop at once and is judged by the
  // check below.
  while ((Deleted = KavoDeleteTape(Me, Read, 0)) == 1032 && GetTickCount64() - Start < 10000)
    Sleep(50);
  EXPECT_EQ(Deleted, 0u);

  // A second connection shows that the server still works after the drop, and its first tape must
  // get handle 1 again.
  tvserver::test::CommandClient Next;
  ASSERT_TRUE(Next.connect(port()));
  ASSERT_EQ(Next.request("Initialize"), Lines{"Initialize OK"});
  std::optional<Lines> Reply = Next.request("ReadOpenTape" + args({makeTape("next", pattern(10))}));
  ASSERT_TRUE(Reply && Reply->size() == 1);
  EXPECT_EQ((*Reply)[0].rfind("ReadOpen:1 ", 0), 0u) << "the handles are free again";
}

} // namespace
} // namespace tvserver::transfertest
