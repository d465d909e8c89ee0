// A tape past what one file holds: the download writes the movie as the
// ".MPG" file with 4,294,967,295 bytes and "-001.SMG" with the rest. The
// scripted server streams a 5,000,000,000-byte pattern.
#include "server_client_fixture.h"

#include "common/netline/testing/scripted_server.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

// Past 4,294,967,295, the largest 32-bit value, so a size or offset cut to 32 bits shows up as
// wrong file lengths. The part beyond that limit is 705,032,705 bytes.
constexpr uint64_t BigMovie = 5000000000ull;
constexpr size_t BigIndex = 4096;
// 251 is prime and divides no power of two, so a lost or repeated block shifts the pattern. Losing
// 4096 bytes, for example, moves it by 80, since 4096 = 16 * 251 + 80.
constexpr unsigned Period = 251;

char bigByte(uint64_t N) { return char(N % Period); }

// The two data ports; each streams its part once asked for it.
class StreamingPorts {
public:
  // Port 0 in the zeroed address lets the system pick free ports, which getsockname reads back for
  // the "ReadOpen" reply.
  explicit StreamingPorts(ScriptedServer &S) : Server(S) {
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
      // A blocking listener would hold up the server's loop in accept() until the client connects.
      u_long On = 1;
      ioctlsocket(Listen[I], FIONBIO, &On);
    }
    // A block whose every offset continues the pattern: any slice starting at
    // N % Period is the stream from N.
    Block.resize(Period * 4096 + Period);
    for (size_t I = 0; I < Block.size(); ++I)
      Block[I] = bigByte(I);
    // Installed last, because poll() needs the listeners and the filled Block.
    S.Poll = [this] { poll(); };
  }
  // The server has to stop first: its loop calls poll(), which uses this object and the sockets
  // closed below.
  ~StreamingPorts() {
    Server.stop();
    for (SOCKET S : {Listen[0], Listen[1], Data[0], Data[1]})
      if (S != INVALID_SOCKET)
        closesocket(S);
  }
  ScriptedServer &Server;
  SOCKET Listen[2] = {INVALID_SOCKET, INVALID_SOCKET};
  SOCKET Data[2] = {INVALID_SOCKET, INVALID_SOCKET};
  unsigned Port[2] = {0, 0};
  // Index 0 is the movie and 1 the index. Until the matching read request sets its flag, poll()
  // accepts the connection but sends nothing on it.
  std::atomic<bool> Streaming[2] = {false, false};
  uint64_t Sent[2] = {0, 0};
  std::string Block;

private:
  void poll() {
    const uint64_t Size[2] = {BigMovie, BigIndex};
    for (int I = 0; I < 2; ++I) {
      if (Data[I] == INVALID_SOCKET) {
        Data[I] = ::accept(Listen[I], nullptr, nullptr);
        // The turn that tries to accept sends nothing, so streaming begins on a later turn.
        continue;
      }
      // Several sends a turn: the loop also sleeps when nothing came in.
      for (int Turn = 0; Turn < 64 && Streaming[I] && Sent[I] < Size[I]; ++Turn) {
        // With 1000 bytes sent, From is 1000 % 251 = 247, and Block[247] is the stream's byte
        // 1000. Count then stops at the end of Block or of the part, whichever comes first.
        const size_t From = size_t(Sent[I] % Period);
        const size_t Count = size_t(std::min<uint64_t>(Size[I] - Sent[I], Block.size() - From));
        const int N = ::send(Data[I], Block.data() + From, int(Count), 0);
        if (N <= 0)
          break;
        // Only what send() took is counted, so a partial send resumes at the right byte of the
        // pattern.
        Sent[I] += uint64_t(N);
      }
    }
  }
};

class BigCopyTest : public ServerClientTest {
protected:
  // Declared before Ports, which keeps a reference to it and stops it in its destructor.
  ScriptedServer Server;
  StreamingPorts Ports{Server};
};

TEST_F(BigCopyTest, AMoviePastOneFileLandsAsMpgAndTheFirstSmg) {
  ASSERT_TRUE(CreateDirectory("C:\\big", nullptr));
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &) {
    P.reply({"ID:5", "Name:Long evening", "MovieSize:" + std::to_string(BigMovie),
             "IndexInfoSize:" + std::to_string(BigIndex), "Quality:1"});
  });
  // The 7 returns in the ReadSSX and ReadSSG requests. The movie port comes first, then the index
  // port.
  Server.on("ReadOpenTape", [this](ScriptedPeer &P, const std::string &) {
    P.reply({"ReadOpen:7 " + std::to_string(Ports.Port[0]) + " " + std::to_string(Ports.Port[1])});
  });
  Server.on("ReadSSX 7 0", [this](ScriptedPeer &P, const std::string &) {
    Ports.Streaming[1] = true;
    P.reply({});
  });
  Server.on("ReadSSG 7 0", [this](ScriptedPeer &P, const std::string &) {
    Ports.Streaming[0] = true;
    P.reply({});
  });
  Server.on("CloseTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Tape closed"}); });
  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  // CopyFromServer works from the capsule information loaded last, so this must complete before
  // the copy starts.
  ASSERT_TRUE(Client.RequestTapeInfo(5));
  ASSERT_EQ(waitForCompletion().first, DoneTapeInfo);

  ASSERT_TRUE(Client.CopyFromServer(5, "C:\\big\\0001"));
  ASSERT_TRUE(tavisk::testing::pumpUntil(240000, [&] { return Host.Finished > 0; }));
  ASSERT_TRUE(Host.FinishedOk);
  const std::string Folder = Root.path() + "/drives/C/big/";
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::file_size(Folder + "0001.MPG"), 4294967295ull);
  EXPECT_EQ(fs::file_size(Folder + "0001-001.SMG"), BigMovie - 4294967295ull);
  // The remaining 705,032,705 bytes fit in one ".SMG", so no second one may appear.
  EXPECT_FALSE(fs::exists(Folder + "0001-002.SMG"));
  EXPECT_EQ(fs::file_size(Folder + "0001.SSX"), BigIndex);
  // The bytes on both sides of the file boundary and at the very end.
  auto Bytes = [](const std::string &Path, uint64_t At, size_t Count) {
    // Reads only the asked slice of a huge file. Bytes a short read does not fill stay zero and
    // break the comparison.
    std::ifstream In(Path, std::ios::binary);
    In.seekg(std::streamoff(At));
    std::string Got(Count, '\0');
    In.read(Got.data(), std::streamsize(Count));
    return Got;
  };
  auto Expected = [](uint64_t From, size_t Count) {
    std::string Want(Count, '\0');
    for (size_t I = 0; I < Count; ++I)
      Want[I] = bigByte(From + I);
    return Want;
  };
  // 4,294,967,295 % 251 is 122, so the ".MPG" must end with pattern value 121 and the ".SMG" begin
  // with 122. A byte lost or doubled at the switch of files fails here.
  EXPECT_TRUE(Bytes(Folder + "0001.MPG", 4294967295ull - 1000, 1000) == Expected(4294967295ull - 1000, 1000));
  EXPECT_TRUE(Bytes(Folder + "0001-001.SMG", 0, 1000) == Expected(4294967295ull, 1000));
  EXPECT_TRUE(Bytes(Folder + "0001-001.SMG", BigMovie - 4294967295ull - 1000, 1000) ==
              Expected(BigMovie - 1000, 1000));
  // The checks above are EXPECTs, so these large files are removed even when one of them fails.
  for (const char *Name : {"0001.MPG", "0001-001.SMG"})
    fs::remove(Folder + Name);
}

} // namespace
} // namespace roamview::test
