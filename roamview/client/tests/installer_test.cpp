// The installer of a newer player: downloaded from the scripted server into
// a file its user's alone, started only with a trusted publisher's
// signature (a stand-in program records that it ran), deleted otherwise and
// when the server goes away in the middle.
#include "server_client_fixture.h"

#include "common/installer_signature.h"
#include "common/netline/testing/scripted_server.h"
#include "roamview/client/installer_launch.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

// Steps each byte by seven from the seed and wraps at 256: seed 1 gives 1, 8, 15 and so on. Equal
// seeds give equal keys, so fixedKey(2) is a key that SetUp never registers.
tavisk::PublisherKey fixedKey(uint8_t Seed) {
  tavisk::PublisherKey K;
  for (size_t I = 0; I < K.size(); ++I)
    K[I] = uint8_t(Seed + I * 7);
  return K;
}

// Reads in binary mode, since the signature covers exact bytes. A file that cannot be opened
// yields an empty string, which the first test rules out before it signs anything.
std::string standinBytes() {
  std::ifstream In(STANDIN_PROGRAM, std::ios::binary);
  std::ostringstream All;
  All << In.rdbuf();
  return All.str();
}

// The installer's data port: on a connection it sends Bytes (or their
// first CutAfter) and closes.
class InstallerPort {
public:
  explicit InstallerPort(ScriptedServer &S) : Server(S) {
    Listen = socket(AF_INET, SOCK_STREAM, 0);
    // Port zero lets the system choose a free port on the loopback address; getsockname then tells
    // which one, for the reply that serve() scripts.
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Listen, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(Listen, 1);
    int Length = sizeof(A);
    getsockname(Listen, reinterpret_cast<sockaddr *>(&A), &Length);
    Port = ntohs(A.sin_port);
    // poll() runs from the scripted server's hook, so accept must return at once when nobody has
    // connected.
    u_long On = 1;
    ioctlsocket(Listen, FIONBIO, &On);
    // The hook holds this object's address: the object must stay where it is, and the server must
    // stop before it goes.
    S.Poll = [this] { poll(); };
  }
  ~InstallerPort() {
    // The server stops first, because its hook would otherwise still use the listening socket that
    // is closed next.
    Server.stop();
    closesocket(Listen);
  }
  ScriptedServer &Server;
  SOCKET Listen = INVALID_SOCKET;
  unsigned Port = 0;
  std::string Bytes;
  // The default, npos, makes substr() in poll() take all of Bytes.
  size_t CutAfter = std::string::npos;

private:
  void poll() {
    SOCKET Data = ::accept(Listen, nullptr, nullptr);
    if (Data == INVALID_SOCKET)
      return;
    const std::string Out = Bytes.substr(0, CutAfter);
    // One send may take only part of the data, so the offset advances by the count it accepted,
    // and a refused send is tried again from the same place.
    for (size_t Sent = 0; Sent < Out.size();) {
      const int N = ::send(Data, Out.data() + Sent, int(Out.size() - Sent), 0);
      if (N <= 0) {
        Sleep(1);
        continue;
      }
      Sent += size_t(N);
    }
    closesocket(Data);
  }
};

class InstallerTest : public ServerClientTest {
protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    ASSERT_TRUE(CreateDirectory("C:\\mine", nullptr));
    // A path that isn't empty replaces the default one in MemoryHost::installerPath().
    Host.InstallerPath = "C:\\mine\\Installer.exe";
    // Only the public half of key 1 is registered; the tests sign with the key itself.
    ASSERT_TRUE(tavisk::trustPublisherKey("Tests", tavisk::publisherPublicKey(fixedKey(1))));
    Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.2.0.0"}); });
    ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
    // Takes the login's code off the queue, so that the next wait in a test returns the
    // installer's.
    ASSERT_EQ(waitForCompletion().first, DoneLists);
  }
  void TearDown() override {
    Server.stop();
    ServerClientTest::TearDown();
  }
  void serve(const std::string &Bytes, bool Present = true) {
    Port.Bytes = Bytes;
    // Size is copied now and is the full length, even when CutAfter makes the port send less. The
    // port number is read when the request arrives.
    Server.on("GetNimbelInstaller", [this, Present, Size = Bytes.size()](ScriptedPeer &P, const std::string &) {
      if (Present)
        P.reply({"Installer " + std::to_string(Port.Port) + " " + std::to_string(Size)});
      else
        P.reply({"NoInstaller"});
    });
  }
  std::string hostPath(const std::string &Name) const { return Root.path() + "/drives/C/mine/" + Name; }

  ScriptedServer Server;
  // Declared after Server, so it is destroyed first, while the server it stops still exists.
  InstallerPort Port{Server};
};

TEST_F(InstallerTest, ASignedInstallerIsSavedForItsUserAloneAndStartsWithoutArguments) {
  const std::string Program = standinBytes();
  ASSERT_FALSE(Program.empty());
  serve(Program + tavisk::installerTrailer(Program, fixedKey(1)));
  ASSERT_TRUE(Client.RequestInstaller());
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneDownloadBegins), intptr_t(1)));
  EXPECT_TRUE(Host.MayEndSession);
  // Looks at the file beneath the temporary root, where the host's permission bits show: 0600
  // passes, 0640 does not.
  const auto Mode = std::filesystem::status(hostPath("Installer.exe")).permissions();
  EXPECT_EQ(Mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);

  // The started program inherits this environment, so the variable must be set before the launch.
  const std::string Mark = Root.path() + "/standin-ran";
  ::setenv("ROAMVIEW_STANDIN_MARK", Mark.c_str(), 1);
  bool Asked = false;
  tavisk::InstallerCheck Check{};
  // The assignment in the callback yields true: it records that the question was put and answers
  // yes at the same time.
  EXPECT_EQ(OfferDownloadedInstaller(Host.InstallerPath, [&] { return Asked = true; }, &Check),
            InstallerOutcome::Started);
  EXPECT_EQ(Check, tavisk::InstallerCheck::Accepted);
  EXPECT_TRUE(Asked);
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return std::filesystem::exists(Mark); }));
  tavisk::testing::pumpUntil(5000, [&] { return std::filesystem::file_size(Mark) > 0; });
  std::ifstream In(Mark);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, "ran with 0 arguments");
}

TEST_F(InstallerTest, AnInstallerThatFailsTheCheckIsNeitherOfferedNorKept) {
  const std::string Program = standinBytes();
  std::string Tampered = Program + tavisk::installerTrailer(Program, fixedKey(1));
  // Flips the lowest bit of a byte in the middle of the program; length and trailer stay as they
  // were.
  Tampered[Program.size() / 2] ^= 0x01;
  struct Case {
    const char *What;
    std::string Bytes;
    tavisk::InstallerCheck Expected;
  } Cases[] = {
      {"a byte changed", Tampered, tavisk::InstallerCheck::BadSignature},
      {"an untrusted key", Program + tavisk::installerTrailer(Program, fixedKey(2)),
       tavisk::InstallerCheck::UnknownPublisher},
      {"no trailer", Program, tavisk::InstallerCheck::NoTrailer},
      {"shorter than a trailer", "MZ", tavisk::InstallerCheck::NoTrailer},
  };
  for (const Case &C : Cases) {
    {
      // Writes the case straight to the installer's path, without a download. The handle shares
      // nothing, so it is closed before the check opens the file.
      HANDLE F = CreateFile(Host.InstallerPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD Put = 0;
      WriteFile(F, C.Bytes.data(), DWORD(C.Bytes.size()), &Put, nullptr);
      CloseHandle(F);
    }
    bool Asked = false;
    tavisk::InstallerCheck Check{};
    EXPECT_EQ(OfferDownloadedInstaller(Host.InstallerPath, [&] { return Asked = true; }, &Check),
              InstallerOutcome::Rejected)
        << C.What;
    EXPECT_EQ(Check, C.Expected) << C.What;
    EXPECT_FALSE(Asked) << C.What;
    EXPECT_FALSE(suiteFileExists(Host.InstallerPath)) << C.What;
  }
}

TEST_F(InstallerTest, AServerThatStopsHalfWayOrHasNoInstallerLeavesNoFile) {
  serve(std::string(300000, 'x'));
  // The reply announces 300000 bytes, but the connection closes after 100000.
  Port.CutAfter = 100000;
  ASSERT_TRUE(Client.RequestInstaller());
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneDownloadBegins), intptr_t(0)));
  EXPECT_FALSE(suiteFileExists(Host.InstallerPath));
  // The broken download shows exactly one text, with an empty argument.
  EXPECT_EQ(Host.Texts, (std::vector<std::pair<int, std::string>>{{62301, ""}}));
  EXPECT_TRUE(Host.MayEndSession);

  serve("", false);
  ASSERT_TRUE(Client.RequestInstaller());
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneDownloadBegins), intptr_t(0)));
  EXPECT_FALSE(suiteFileExists(Host.InstallerPath));
}

} // namespace
} // namespace roamview::test
