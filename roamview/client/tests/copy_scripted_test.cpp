// Capsule copies against the scripted server: a cancelled download and one
// whose server goes away leave no file of theirs and every other file as it
// was; an upload weighs the whole movie file set against the server's space
// and sends its memo as one line.
#include "server_client_fixture.h"

#include "common/netline/testing/scripted_server.h"
#include "roamview/store/tape_file.h"

#include <atomic>
#include <mutex>

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

// The two data ports of one opened capsule, served from the server's loop:
// what the test puts in Outgoing goes out on the index connection once the
// index stream was asked for; what arrives is kept.
class CopyPorts {
public:
  // The system picks both ports (port 0 in the zeroed address), and getsockname reads them back
  // for ports().
  explicit CopyPorts(ScriptedServer &S) : Server(S) {
    for (int I = 0; I < 2; ++I) {
      Listen[I] = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(Listen[I], reinterpret_cast<sockaddr *>(&A), sizeof(A));
      listen(Listen[I], 1);
      int Length = sizeof(A);
      getsockname(Listen[I], reinterpret_cast<sockaddr *>(&A), &Length);
      Port[I] = ntohs(A.sin_port);
      u_long On = 1;
      ioctlsocket(Listen[I], FIONBIO, &On);
    }
    // Set last, since poll() works on the listeners made above.
    S.Poll = [this] { poll(); };
  }
  // Stopping the server first ends the calls of poll() before its sockets are closed.
  ~CopyPorts() {
    Server.stop();
    for (SOCKET S : {Listen[0], Listen[1], Data[0], Data[1]})
      if (S != INVALID_SOCKET)
        closesocket(S);
  }
  // Movie port first, then index port, as the "ReadOpen:7" and "WriteOpen:7" replies carry them.
  std::string ports() const { return std::to_string(Port[0]) + " " + std::to_string(Port[1]); }
  // Returns a copy made under the lock, because poll() may be appending from the server's loop
  // while the test reads.
  std::string received(int Which) {
    std::lock_guard<std::mutex> Lock(Mutex);
    return Received[Which];
  }

  ScriptedServer &Server;
  SOCKET Listen[2] = {INVALID_SOCKET, INVALID_SOCKET}; // movie, index
  SOCKET Data[2] = {INVALID_SOCKET, INVALID_SOCKET};
  unsigned Port[2] = {0, 0};
  // Fill this before the copy starts: once SendIndex is set, poll() shortens it without taking the
  // mutex.
  std::string Outgoing;              // index bytes to send
  std::atomic<bool> SendIndex{false}, CloseIndexAfterSending{false};

private:
  // Each turn accepts a connection still awaited, takes in what has arrived and sends index bytes
  // if they were asked for. No step may block, or the command connection served by the same loop
  // would stall.
  void poll() {
    for (int I = 0; I < 2; ++I) {
      // The listener is tested too, because closing the index below gives up Listen[1] and no new
      // connection may then be accepted there.
      if (Data[I] == INVALID_SOCKET && Listen[I] != INVALID_SOCKET) {
        Data[I] = ::accept(Listen[I], nullptr, nullptr);
        if (Data[I] != INVALID_SOCKET) {
          u_long On = 1;
          // Set explicitly on the accepted socket, so that recv() below returns at once when
          // nothing has come in.
          ioctlsocket(Data[I], FIONBIO, &On);
        }
      }
      if (Data[I] == INVALID_SOCKET)
        continue;
      char Block[65536];
      const int Got = recv(Data[I], Block, sizeof(Block), 0);
      if (Got > 0) {
        std::lock_guard<std::mutex> Lock(Mutex);
        Received[I].append(Block, size_t(Got));
      }
    }
    if (SendIndex && Data[1] != INVALID_SOCKET && !Outgoing.empty()) {
      const int Sent = ::send(Data[1], Outgoing.data(), int(Outgoing.size()), 0);
      // A partial send removes only what went out. If 65,536 of 150,000 bytes were taken, 84,464
      // wait for the next turn.
      if (Sent > 0)
        Outgoing.erase(0, size_t(Sent));
      // Reached only in a turn that still had bytes to send, so the close happens once, after the
      // last byte was handed over.
      if (Outgoing.empty() && CloseIndexAfterSending) {
        closesocket(Data[1]);
        Data[1] = INVALID_SOCKET;
        // With the listener gone as well, the client cannot connect to the index port again.
        closesocket(Listen[1]);
        Listen[1] = INVALID_SOCKET;
      }
    }
  }
  // Guards Received only.
  std::mutex Mutex;
  std::string Received[2];
};

class CopyScriptedTest : public ServerClientTest {
protected:
  // Leaves the client connected and capsule 5's information loaded, which CopyFromServer needs.
  // ReadSSG gets no reply here because both downloads end while the index is still being read.
  void SetUp() override {
    ServerClientTest::SetUp();
    ASSERT_TRUE(CreateDirectory("C:\\copies", nullptr));
    Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &) {
      // The index is announced with 200,000 bytes while the tests send 150,000, so the index
      // stream can never complete.
      P.reply({"ID:5", "Name:Evening", "MovieSize:1000000", "IndexInfoSize:200000", "Quality:1"});
    });
    Server.on("ReadOpenTape", [this](ScriptedPeer &P, const std::string &) { P.reply({"ReadOpen:7 " + Ports.ports()}); });
    Server.on("ReadSSX 7 0", [this](ScriptedPeer &P, const std::string &) {
      Ports.SendIndex = true;
      P.reply({});
    });
    Server.on("PauseSSX", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
    Server.on("CloseTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Tape closed"}); });
    ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
    ASSERT_EQ(waitForCompletion().first, DoneLists);
    ASSERT_TRUE(Client.RequestTapeInfo(5));
    ASSERT_EQ(waitForCompletion().first, DoneTapeInfo);
  }
  void TearDown() override {
    // The replies and the poll hook use members of this fixture, so the server stops before
    // anything is taken down. ~CopyPorts calls stop() a second time.
    Server.stop();
    ServerClientTest::TearDown();
  }
  // Files that only look like the copy's: none of them may be touched.
  void writeNeighbours() {
    // The first two carry the names of a finished movie set, and "00012.SSX" merely begins with
    // the same base. A clean-up that deletes by base name or by a pattern such as "0001*" would
    // hit them.
    for (const char *Name : {"C:\\copies\\0001.MPG", "C:\\copies\\0001-001.SMG", "C:\\copies\\00012.SSX",
                             "C:\\copies\\0001.SSX.bak", "C:\\copies\\0001"}) {
      // CREATE_NEW fails on an existing file, so one left from before is reported instead of
      // overwritten.
      HANDLE F = CreateFile(Name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      ASSERT_NE(F, INVALID_HANDLE_VALUE) << Name;
      DWORD Put = 0;
      // The content is the first five characters of the path, "C:\co", which
      // expectOnlyNeighbours() compares.
      WriteFile(F, Name, 5, &Put, nullptr);
      CloseHandle(F);
    }
  }
  void expectOnlyNeighbours() {
    for (const char *Name : {"C:\\copies\\0001.MPG", "C:\\copies\\0001-001.SMG", "C:\\copies\\00012.SSX",
                             "C:\\copies\\0001.SSX.bak", "C:\\copies\\0001"})
      EXPECT_EQ(suiteFileBytes(Name), std::string(Name, 5)) << Name;
    // Neither a finished name nor a ".part" one may be left by a copy that failed.
    for (const char *Name : {"C:\\copies\\0001.SSX", "C:\\copies\\0001.SSX.part", "C:\\copies\\0001.part.MPG",
                             "C:\\copies\\0001.SCX", "C:\\copies\\0001.SDB"})
      EXPECT_FALSE(suiteFileExists(Name)) << Name;
  }

  // Must come before Ports, whose constructor hooks into it and whose destructor stops it.
  ScriptedServer Server;
  CopyPorts Ports{Server};
};

TEST_F(CopyScriptedTest, ACancelDuringTheIndexPausesItAndLeavesOnlyOtherFiles) {
  writeNeighbours();
  Ports.Outgoing = std::string(150000, 'i');
  // Cancels only after some progress was shown, so the cancel falls inside the index stream and
  // not before it.
  Host.CancelWhen = [this] { return Host.LastPercent > 0; };
  ASSERT_TRUE(Client.CopyFromServer(5, "C:\\copies\\0001"));
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return Host.Finished > 0; }));
  EXPECT_FALSE(Host.FinishedOk);
  EXPECT_TRUE(Host.MayEndSession);
  // Waiting for the line first makes sure it is in the server's record before the count below,
  // which allows exactly one pause.
  EXPECT_TRUE(Server.waitForLine("PauseSSX 7"));
  const std::vector<std::string> Lines = Server.lines();
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "PauseSSX 7"), 1);
  EXPECT_TRUE(Server.waitForLine("CloseTape 7"));
  expectOnlyNeighbours();
  // The transfer is free again after the cancel.
  EXPECT_EQ(Client.Transfer().kind(), TransferKind::None);
}

TEST_F(CopyScriptedTest, AServerThatClosesMidDownloadLeavesNoFileOfTheCopy) {
  writeNeighbours();
  Ports.Outgoing = std::string(150000, 'i');
  // Only the index connection closes, 50,000 bytes short. The command connection stays up, so the
  // copy has to fail on the lost data connection alone.
  Ports.CloseIndexAfterSending = true;
  ASSERT_TRUE(Client.CopyFromServer(5, "C:\\copies\\0001"));
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return Host.Finished > 0; }));
  EXPECT_FALSE(Host.FinishedOk);
  EXPECT_TRUE(Host.MayEndSession);
  expectOnlyNeighbours();
}

// The local capsule of the upload tests: a movie set of a ".MPG" and one
// ".SMG", the index and the record with a memo of two lines.
void writeLocalCapsule(const std::string &Base, size_t Mpg, size_t Smg, size_t Ssx) {
  auto Write = [](const std::string &Name, size_t Count) {
    HANDLE F = CreateFile(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string Bytes(Count, 'm');
    DWORD Put = 0;
    WriteFile(F, Bytes.data(), DWORD(Count), &Put, nullptr);
    CloseHandle(F);
  };
  Write(Base + ".MPG", Mpg);
  Write(Base + "-001.SMG", Smg);
  Write(Base + ".SSX", Ssx);
  TapeFileInfo Record;
  Record.TapeName = "Local";
  Record.Memo = "line one\r\nline two";
  // The record holds the movie size of the whole set, ".MPG" plus ".SMG". A result of 0 means it
  // was written.
  ASSERT_EQ(WriteTapeFile(Record, int64_t(Mpg + Smg), int64_t(Ssx), Base + ".SDB"), 0);
}

TEST_F(CopyScriptedTest, AnUploadWeighsTheWholeMovieSetAndSendsTheMemoAsOneLine) {
  writeLocalCapsule("C:\\copies\\0002", 3000, 2000, 500);
  // 3000 + 2000 + 500: both movie files and the index. The ".SDB" record is not counted.
  const int64_t Local = 5500;
  std::atomic<int64_t> Free{0};
  // The first number is the free space the client compares; it is read at each request, so the
  // test can change it between uploads.
  Server.on("GetMediaInfo", [&Free](ScriptedPeer &P, const std::string &) {
    P.reply({"MediaInfo:" + std::to_string(Free.load()) + " 99 1:2:3 4:5:6 7:8:9"});
  });
  Server.on("CreateTape", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:9"}); });
  Server.on("WriteOpenTape 9", [this](ScriptedPeer &P, const std::string &) { P.reply({"WriteOpen:7 " + Ports.ports()}); });
  Server.on("SetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"OK"}); });
  // The bytes arrive on their own connections (read by the server's loop
  // after this reply); the count is checked below.
  Server.on("WriteCloseTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Tape closed"}); });

  // One byte short, and what a count of the ".MPG" alone would let through.
  for (int64_t Short : {Local - 1, Local - 2000}) {
    // 5499 is one byte short. 3500 is the ".MPG" and the index without the ".SMG".
    Free = Short;
    ASSERT_TRUE(Client.CopyToServer(1, "Uploaded", "C:\\copies\\0002"));
    EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneUploadBegins), intptr_t(0))) << Short;
    // Shows that the refusal came from the number just sent and not from some other failure.
    EXPECT_EQ(Client.serverFreeSpace(), Short);
  }
  // A refused upload must not have made a capsule on the server.
  for (const std::string &L : Server.lines())
    EXPECT_NE(L.rfind("CreateTape", 0), 0u) << L;

  // Space exactly equal to the need is enough.
  Free = Local;
  ASSERT_TRUE(Client.CopyToServer(1, "Uploaded", "C:\\copies\\0002"));
  // The value 1 only says that the upload began; its end is awaited through Host.Finished.
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneUploadBegins), intptr_t(1)));
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return Host.Finished > 0; }));
  EXPECT_TRUE(Host.FinishedOk);
  EXPECT_TRUE(Host.MayEndSession);
  const std::vector<std::string> Lines = Server.lines();
  // The two refused uploads and the set-up left lines of their own, so only the last five belong
  // to this one.
  std::vector<std::string> Upload(Lines.end() - 5, Lines.end());
  // The memo's line break travels as the four characters \r\n, which keeps the request on one
  // line. The closing request states the total of 5500 bytes.
  EXPECT_EQ(Upload, (std::vector<std::string>{"GetMediaInfo", "CreateTape 1 N=Uploaded", "WriteOpenTape 9",
                                              "SetMemo 9 M=line one\\r\\nline two", "WriteCloseTape 7 5500"}));
  // The close may be answered before the server's loop has read all data, so the bytes are awaited
  // here before they are compared.
  tavisk::testing::pumpUntil(5000, [&] { return Ports.received(0).size() + Ports.received(1).size() >= 5500; });
  // The two movie files arrive joined on one connection, 3000 + 2000 bytes, and the index on the
  // other.
  EXPECT_EQ(Ports.received(0), std::string(5000, 'm'));
  EXPECT_EQ(Ports.received(1), std::string(500, 'm'));
}

} // namespace
} // namespace roamview::test
