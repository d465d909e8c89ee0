// The verbs about the server itself: constant answers, the clock, the
// recording specifications and the installer port.
#include "scripted_connection.h"

#include "platform/net/sockets.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"
#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/rec_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

// The listener's chat-window list, as far as these tests see it. The
// protocol library provides the real one; a program linking both uses it.
namespace tvserver {
static std::vector<HWND> ChatWindowsSeen;
__attribute__((weak)) void addChatWindow(HWND Window) { ChatWindowsSeen.push_back(Window); }
} // namespace tvserver

namespace tvserver::test {
namespace {

using tvserver::formatText;

class ServerInfo : public CatalogueTest {};

TEST_F(ServerInfo, ConstantAnswersWhateverFollowsTheVerb) {
  struct {
    VerbHandler Verb;
    const char *Args;
    Lines Reply;
  } const Cases[] = {
      {verbGetFunction, "", {"Function: 2783"}},
      {verbGetFunction, " 17 and more", {"Function: 2783"}},
      {verbGetCFunction, "", {"CFunction: 4"}},
      {verbGetCFunction, "x", {"CFunction: 4"}},
      {verbQueryInput, "", {"Input:0"}},
      {verbSelectInput, " 2", {}},
      {verbSelectInput, "", {}},
      {verbGetInputCaption, " 1", {}},
      {verbGetInputCaption, "", {}},
      {verbChat, " hello everyone", {}},
      {verbChat, "", {}},
      {verbGetNimbelVersion, "", {"NimbelVersion:" + playerVersionText()}},
      {verbGetNimbelVersion, " 1020304", {"NimbelVersion:" + playerVersionText()}},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(C->run(Case.Verb, Case.Args), Case.Reply) << "'" << Case.Args << "'";
  EXPECT_TRUE(C->Logged.empty());
}

TEST_F(ServerInfo, ChatActiveJoinsTheChatWindows) {
  EXPECT_EQ(C->run(verbChatActive), Lines{"ChatActive"});
  if (!ChatWindowsSeen.empty()) {
    EXPECT_EQ(ChatWindowsSeen, std::vector<HWND>{Window});
  }
}

TEST_F(ServerInfo, ServerDateIsTheLocalTime) {
  advance(3 * 3600 + 7 * 60 + 9);
  KavoDateParts Now = localAt(3 * 3600 + 7 * 60 + 9);
  EXPECT_EQ(C->run(verbGetServerDate), Lines{formatText("date:%04d/%02d/%02d %02d:%02d:%02d", Now.Year, Now.Month,
                                                        Now.Day, Now.Hour, Now.Minute, Now.Second)});
}

TEST_F(ServerInfo, RecSpecSlotsFromTheQualityTables) {
  // The installed tables: qualities 0 and 1 MPEG-1 SIF, 2 to 4 MPEG-2 D1,
  // all 525-line. Without a standard quality the answer is negative, which
  // reads as PAL.
  struct {
    RecordingQualities Q;
    const char *Line;
  } const Cases[] = {
      {{3, 2, 1}, "RecSpec NTSC H:2:6400000:D1 S:2:4400000:D1 L:1:2400000:SIF"},
      {{4, 2, 0}, "RecSpec NTSC H:2:8600000:D1 S:2:4400000:D1 L:1:1411200:SIF"},
      {{2, 2, 2}, "RecSpec NTSC H:0:0:xx S:2:4400000:D1 L:0:0:xx"},
      {{-1, 2, -1}, "RecSpec NTSC H:0:0:xx S:2:4400000:D1 L:0:0:xx"},
      {{3, -1, 1}, "RecSpec PAL H:2:6400000:D1 S:0:0:xx L:1:2400000:SIF"},
      {{-1, -1, -1}, "RecSpec PAL H:0:0:xx S:0:0:xx L:0:0:xx"},
      {{99, 2, 98}, "RecSpec NTSC H:0:0:xx S:2:4400000:D1 L:0:0:xx"},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(catalogue::recSpecLine(Case.Q), Case.Line) << Case.Q.High << " " << Case.Q.Standard << " " << Case.Q.Long;
  EXPECT_EQ(C->run(verbQueryRecSpec), Lines{catalogue::recSpecLine(recordingQualities())});
}

// Tables changed before they are read: a 625-line MPEG-2 quality (TQ3), an
// MPEG-4 quality (TQ4) and an MPEG-1 quality of a size without a name (TQ1).
class ServerInfoOtherTables : public ServerInfo {
protected:
  void beforeAttach() override {
    std::string Path = rootHostPath() + "/drives/C" + hostTail(installation().InstallFolder) + "/qualtab.tqi";
    std::ifstream In(Path, std::ios::binary);
    ASSERT_TRUE(In.good()) << Path;
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    In.close();
    replaceIn(Text, "[TQ1]", "ImageWidth=352", "ImageWidth=720");
    replaceIn(Text, "[TQ1]", "ImageHeight=240", "ImageHeight=288");
    replaceIn(Text, "[TQ4]", "ContentsType_Detail=1", "ContentsType_Detail=2");
    replaceIn(Text, "[TQ3]", "ImageHeight=480", "ImageHeight=576");
    replaceIn(Text, "[TQ3]", "ColorStandard=0", "ColorStandard=1");
    std::ofstream(Path, std::ios::binary) << Text;
  }
  // The host form of a suite path below C:.
  static std::string hostTail(std::string Suite) {
    std::replace(Suite.begin(), Suite.end(), '\\', '/');
    return Suite.substr(2);
  }
  static void replaceIn(std::string &Text, const char *Section, const char *From, const char *To) {
    size_t At = Text.find(Section);
    ASSERT_NE(At, std::string::npos) << Section;
    At = Text.find(From, At);
    ASSERT_NE(At, std::string::npos) << From;
    Text.replace(At, std::strlen(From), To);
  }
};

TEST_F(ServerInfoOtherTables, OnlyNamedSizesOfMpeg1And2FillASlot) {
  EXPECT_EQ(catalogue::recSpecLine({4, 3, 1}), "RecSpec PAL H:0:0:xx S:2:6400000:D1 L:0:0:xx");
  EXPECT_EQ(catalogue::recSpecLine({3, 4, 1}), "RecSpec NTSC H:2:6400000:D1 S:0:0:xx L:0:0:xx");
}

// A client of the installer port on its own thread: connects, reads until
// Expected bytes arrived or the server closed, while the test's thread
// serves the socket notifications, as the connection's thread would.
std::string receiveInstaller(unsigned Port, size_t Expected, const std::function<void()> &AfterReading = {}) {
  std::string Received;
  std::atomic<bool> Done{false};
  std::thread Client([&] {
    SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(uint16_t(Port));
    To.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(S, reinterpret_cast<sockaddr *>(&To), sizeof To) == 0) {
      char Buffer[8192];
      while (Received.size() < Expected) {
        int Got = recv(S, Buffer, sizeof Buffer, 0);
        if (Got <= 0)
          break;
        Received.append(Buffer, size_t(Got));
      }
    }
    closesocket(S);
    Done = true;
  });
  // AfterReading runs once, a second in, while the client still reads.
  const ULONGLONG Start = GetTickCount64();
  bool AfterRan = !AfterReading;
  tavisk::testing::pumpUntil(10000, [&] {
    if (!AfterRan && GetTickCount64() - Start >= 1000) {
      AfterRan = true;
      AfterReading();
    }
    return Done.load();
  });
  Client.join();
  return Received;
}

class Installer : public ServerInfo {
protected:
  unsigned portOf(const Lines &Reply, long *Size) {
    unsigned Port = 0;
    if (Reply.size() != 1 || std::sscanf(Reply[0].c_str(), "Installer %u %ld", &Port, Size) != 2) {
      ADD_FAILURE() << (Reply.empty() ? "no reply" : Reply[0]);
      return 0;
    }
    return Port;
  }
};

TEST_F(Installer, NoInstallerWhenUnsetOrMissing) {
  EXPECT_EQ(C->run(verbGetNimbelInstaller), Lines{"NoInstaller"});
  setSuiteString("NimbelInstallerPath", "C:\\nowhere\\setup.exe");
  EXPECT_EQ(C->run(verbGetNimbelInstaller), Lines{"NoInstaller"});
  setSuiteString("NimbelInstallerPath", std::string(300, 'a'));
  EXPECT_EQ(C->run(verbGetNimbelInstaller), Lines{"NoInstaller"}) << "longer than a path";
}

TEST_F(Installer, TheWholeFileGoesOutOnThePort) {
  std::string Bytes(200000 + 123, '\0');
  std::mt19937 Random(7);
  for (char &B : Bytes)
    B = char(Random());
  writeSuiteFile("C:\\player-setup.exe", Bytes);
  setSuiteString("NimbelInstallerPath", "C:\\player-setup.exe");
  long Size = 0;
  unsigned Port = portOf(C->run(verbGetNimbelInstaller), &Size);
  ASSERT_NE(Port, 0u);
  EXPECT_EQ(Size, long(Bytes.size()));
  std::string Received = receiveInstaller(Port, Bytes.size());
  EXPECT_EQ(Received.size(), Bytes.size());
  EXPECT_TRUE(Received == Bytes);
}

TEST_F(Installer, AnEmptyFileSendsNothing) {
  writeSuiteFile("C:\\empty-setup.exe", "");
  setSuiteString("NimbelInstallerPath", "C:\\empty-setup.exe");
  long Size = -1;
  unsigned Port = portOf(C->run(verbGetNimbelInstaller), &Size);
  ASSERT_NE(Port, 0u);
  EXPECT_EQ(Size, 0);
  // The data connection stays open until the connection ends; ending it
  // here lets the client see the close after no data at all.
  std::string Received = receiveInstaller(Port, 1, [&] { C.reset(); });
  EXPECT_EQ(Received, "");
}

} // namespace
} // namespace tvserver::test
