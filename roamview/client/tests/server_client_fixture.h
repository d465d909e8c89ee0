// What the tests of the player's server client share: a host with a profile
// in memory, an owner window whose completion codes are collected, and a
// machine root of its own.
#pragma once

#include "roamview/app/player_messages.h"
#include "roamview/client/channel_list.h"
#include "roamview/client/server_socket.h"

#include "platform/kernel/testing/temp_root.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roamview::test {

class MemoryHost : public ServerClientHost {
public:
  CChannelList *channelList() override { return &Channels; }
  bool playerRunning() override { return Running; }
  int32_t localCapsuleId() override { return LocalId; }
  void setLocalCapsuleSizes(int64_t Movie, int64_t Index) override { Sizes = {Movie, Index}; }
  std::string profileString(const char *Section, const char *Entry, const char *Default) override {
    auto It = Profile.find(key(Section, Entry));
    return It == Profile.end() ? Default : It->second;
  }
  bool writeProfileString(const char *Section, const char *Entry, const char *Value) override {
    Profile[key(Section, Entry)] = Value;
    return true;
  }
  int profileInt(const char *Section, const char *Entry, int Default) override {
    auto It = Profile.find(key(Section, Entry));
    return It == Profile.end() ? Default : std::stoi(It->second);
  }
  bool writeProfileInt(const char *Section, const char *Entry, int Value) override {
    Profile[key(Section, Entry)] = std::to_string(Value);
    return true;
  }
  static std::string key(const char *Section, const char *Entry) { return std::string(Section) + "|" + Entry; }
  void copyProgress(int Percent) override { LastPercent = Percent; }
  bool copyCancelled() override { return CancelWhen && CancelWhen(); }
  void showText(int Id, const std::string &Arg) override { Texts.emplace_back(Id, Arg); }
  void copyFinished(bool Download, bool Ok, const std::string &) override {
    ++Finished;
    FinishedDownload = Download;
    FinishedOk = Ok;
  }
  void setMayEndSession(bool May) override { MayEndSession = May; }
  std::string installerPath() override {
    return InstallerPath.empty() ? ServerClientHost::installerPath() : InstallerPath;
  }

  CChannelList Channels;
  bool Running = true;
  int32_t LocalId = 0;
  std::pair<int64_t, int64_t> Sizes{-1, -1};
  std::map<std::string, std::string> Profile;
  int LastPercent = -1;
  std::function<bool()> CancelWhen;
  std::vector<std::pair<int, std::string>> Texts;
  int Finished = 0;
  bool FinishedDownload = false, FinishedOk = false, MayEndSession = true;
  std::string InstallerPath;
};

// A file of the machine's drives, whole; empty when it cannot be read.
inline std::string suiteFileBytes(const std::string &Path) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return {};
  std::string Bytes;
  char Block[65536];
  DWORD Got = 0;
  while (ReadFile(F, Block, sizeof(Block), &Got, nullptr) && Got > 0)
    Bytes.append(Block, Got);
  CloseHandle(F);
  return Bytes;
}

inline bool suiteFileExists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The program version the tests' client claims to be.
inline PlayerVersion testPlayerVersion() { return PlayerVersion::parse("5.1.0.0"); }

// A message-only window that the client posts (or sends) its completion
// codes to; each code is kept in arrival order.
class CompletionOwner {
public:
  CompletionOwner() {
    WNDCLASS Class{};
    Class.lpfnWndProc = &CompletionOwner::proc;
    Class.lpszClassName = "RoamviewClientOwner";
    RegisterClass(&Class);
    Window = CreateWindowEx(0, "RoamviewClientOwner", "owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr);
    codes().clear();
  }
  ~CompletionOwner() { DestroyWindow(Window); }
  CompletionOwner(const CompletionOwner &) = delete;
  CompletionOwner &operator=(const CompletionOwner &) = delete;

  // Runs the thread's messages until a completion code arrived (or Ms
  // passed) and returns the oldest one not yet taken; {0, 0} when none came.
  std::pair<int, intptr_t> wait(DWORD Ms = 5000) {
    tavisk::testing::pumpUntil(Ms, [] { return !codes().empty(); });
    if (codes().empty())
      return {0, 0};
    const std::pair<int, intptr_t> Got = codes().front();
    codes().erase(codes().begin());
    return Got;
  }
  HWND Window = nullptr;

private:
  static std::vector<std::pair<int, intptr_t>> &codes() {
    static std::vector<std::pair<int, intptr_t>> Codes;
    return Codes;
  }
  static LRESULT CALLBACK proc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
    if (Message == PlayerMessageId(MsgSequenceStateChange)) {
      codes().emplace_back(int(W), intptr_t(L));
      return 0;
    }
    return DefWindowProc(Window, Message, W, L);
  }
};

class ServerClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    AfxSocketInit();
    // Every wait of the client is a fiftieth of its length (an index read
    // gives up after 60 ms).
    ::setenv("TAVISK_NET_TIME_SCALE", "0.02", 1);
    Owner.emplace();
    Client.SetOwner(Owner->Window);
  }
  void TearDown() override {
    Client.Disconnect();
    Owner.reset();
  }

  std::pair<int, intptr_t> waitForCompletion(DWORD Ms = 5000) { return Owner->wait(Ms); }
  // Lets messages run for a while and says whether any completion code came.
  bool anyCompletionWithin(DWORD Ms) { return waitForCompletion(Ms).first != 0; }

  tavisk::kernel::test::TempRoot Root{"roamview-client"};
  MemoryHost Host;
  std::optional<CompletionOwner> Owner;
  CServerSocket Client{Host, testPlayerVersion()};
};

} // namespace roamview::test
