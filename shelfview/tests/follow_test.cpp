// The index follows the database: what other processes create, record,
// rename and delete shows after a rebuild or a capsule's reload; what a
// server or a removable library holds that the explorer does not show; and
// damaged input, which is reported and changes nothing else.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"
#include "vaultdb/tests/support/tape_client.h"

#include "platform/kernel/testing.h"
#include "platform/net/net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace shelfview::test {
namespace {

class FollowTest : public LibraryMachine {};

TEST_F(FollowTest, WhatOtherProcessesCreateAndRecordShowsAfterARebuildOrAReload) {
  Api->RebuildIndex();
  ASSERT_EQ(Api->GetCapsuleCount(), 0);
  vaultdb::test::TapeClient Creator(rootHostPath(), "create", "create");
  ASSERT_TRUE(Creator.started());
  ASSERT_TRUE(Creator.finished(20000));
  const std::vector<unsigned long long> Created = Creator.line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);
  const DWORD Tape = DWORD(Created[0]);
  Api->RebuildIndex();
  ASSERT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetTapeSize(Tape), 0u);

  vaultdb::test::TapeClient Recorder(rootHostPath(), "write", "write " + std::to_string(Tape) + " 300000");
  ASSERT_TRUE(Recorder.finished(60000));
  ASSERT_EQ(Recorder.line("closed").at(0), 0u);
  Api->RereadCapsule(Tape);
  EXPECT_GE(Api->GetTapeSize(Tape), 300000u);
  EXPECT_FALSE(Api->IsRecordingCapsule(Tape));

  // Another client renames it, then deletes it.
  ASSERT_EQ(KavoSetTapeName(client(), Tape, "Renamed elsewhere"), 0u);
  Api->RereadCapsule(Tape);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "Renamed elsewhere");
  ASSERT_EQ(KavoDeleteTape(client(), Tape, 1), 0u);
  Api->RebuildIndex();
  EXPECT_FALSE(Api->HasCapsule(Tape));
}

// Puts a cabinet and its capsules where a connected server's or a mounted
// removable library's would be: the records are the database's own, the
// walks and the server number are what the explorer would see of them.
class ElsewhereDb : public CountingDb {
public:
  DWORD ServerCabinet = 0, RemovableCabinet = 0;
  std::vector<DWORD> ServerTapes, RemovableTapes;

  DWORD GetServerIDFromTapelibID(HWND W, uint16_t *Server, DWORD Id) override {
    *Server = Id == ServerCabinet ? 1 : 0;
    return 0;
  }
  DWORD FirstTapelib(HWND W, DWORD *Id) override {
    DWORD Result = CountingDb::FirstTapelib(W, Id);
    skipCabinets(W, Id, Result);
    return Result;
  }
  DWORD NextTapelib(HWND W, DWORD *Id, DWORD Current) override {
    DWORD Result = CountingDb::NextTapelib(W, Id, Current);
    skipCabinets(W, Id, Result);
    return Result;
  }
  DWORD FirstNetworkTapelib(HWND, DWORD *Id) override { return *Id = ServerCabinet, 0; }
  DWORD NextNetworkTapelib(HWND, DWORD *Id, DWORD) override { return *Id = 0, 0; }
  DWORD FirstExtTapelib(HWND, DWORD *Id) override { return *Id = RemovableCabinet, 0; }
  DWORD NextExtTapelib(HWND, DWORD *Id, DWORD) override { return *Id = 0, 0; }
  DWORD FirstTape(HWND W, DWORD *Id) override {
    DWORD Result = CountingDb::FirstTape(W, Id);
    skipTapes(W, Id, Result);
    return Result;
  }
  DWORD NextTape(HWND W, DWORD *Id, DWORD Current) override {
    DWORD Result = CountingDb::NextTape(W, Id, Current);
    skipTapes(W, Id, Result);
    return Result;
  }
  DWORD FirstNetworkTape(HWND, DWORD *Id) override { return *Id = at(ServerTapes, 0), 0; }
  DWORD NextNetworkTape(HWND, DWORD *Id, DWORD Current) override { return *Id = after(ServerTapes, Current), 0; }
  DWORD FirstExtTape(HWND, DWORD *Id) override { return *Id = at(RemovableTapes, 0), 0; }
  DWORD NextExtTape(HWND, DWORD *Id, DWORD Current) override { return *Id = after(RemovableTapes, Current), 0; }

private:
  static DWORD at(const std::vector<DWORD> &List, size_t I) { return I < List.size() ? List[I] : 0; }
  static DWORD after(const std::vector<DWORD> &List, DWORD Current) {
    for (size_t I = 0; I < List.size(); ++I)
      if (List[I] == Current)
        return at(List, I + 1);
    return 0;
  }
  bool elsewhere(DWORD Tape) const {
    return std::count(ServerTapes.begin(), ServerTapes.end(), Tape) ||
           std::count(RemovableTapes.begin(), RemovableTapes.end(), Tape);
  }
  void skipTapes(HWND W, DWORD *Id, DWORD &Result) {
    while (Result == 0 && *Id && elsewhere(*Id))
      Result = CountingDb::NextTape(W, Id, *Id);
  }
  void skipCabinets(HWND W, DWORD *Id, DWORD &Result) {
    while (Result == 0 && *Id && (*Id == ServerCabinet || *Id == RemovableCabinet))
      Result = CountingDb::NextTapelib(W, Id, *Id);
  }
};

class ElsewhereTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    if (HasFatalFailure())
      return;
    Api = std::make_unique<CTapeApi>(Elsewhere);
    ASSERT_TRUE(Api->InitializeClient(explorer()));
  }
  ElsewhereDb Elsewhere;
};

TEST_F(ElsewhereTest, AServersListsPendingAndLockedCapsulesAreNotShown) {
  setClock(localTime(2030, 5, 6, 12));
  Elsewhere.ServerCabinet = makeCabinet("On the server");
  auto four = [&](DWORD Cabinet, const std::string &Where, int Hour) {
    std::vector<DWORD> Tapes = {makeTape(Where + " movie", Cabinet, 0, 1, std::string(2048, 'm')),
                                makeTape(Where + " list", Cabinet, 1), makeTape(Where + " pending", Cabinet),
                                makeTape(Where + " locked", Cabinet, 0, 1, std::string(2048, 'l'))};
    makeReservation(Tapes[2], localTime(2030, 5, 6, Hour), localTime(2030, 5, 6, Hour + 1));
    EXPECT_EQ(KavoSetTapePassword(client(), Tapes[3], "secret"), 0u);
    return Tapes;
  };
  const std::vector<DWORD> Local = four(1, "Local", 20);
  Elsewhere.ServerTapes = four(Elsewhere.ServerCabinet, "Server", 22);
  Api->RebuildIndex();
  for (DWORD Tape : Local)
    EXPECT_TRUE(Api->HasCapsule(Tape)) << Api->GetCapsuleName(Tape);
  EXPECT_TRUE(Api->HasCapsule(Elsewhere.ServerTapes[0]));
  EXPECT_TRUE(Api->IsServerCapsule(Elsewhere.ServerTapes[0]));
  for (size_t I = 1; I < 4; ++I)
    EXPECT_FALSE(Api->HasCapsule(Elsewhere.ServerTapes[I])) << I;
  EXPECT_EQ(Api->GetCapsuleCount(), 5);
  EXPECT_EQ(Api->TapeSlots(), 5u);
  EXPECT_TRUE(Api->IsNetworkCabinet(Elsewhere.ServerCabinet));
}

TEST_F(ElsewhereTest, ARemovableLibrarysFailedAndUnreadableCapsulesAreLeftOutSilently) {
  Elsewhere.RemovableCabinet = makeCabinet("Removable");
  const DWORD Kept = makeTape("Kept", Elsewhere.RemovableCabinet, 0, 1, std::string(2048, 'k'));
  const DWORD Failed = makeTape("Failed", Elsewhere.RemovableCabinet, 0, 1, std::string(2048, 'f'));
  const DWORD Unreadable = makeTape("Unreadable", Elsewhere.RemovableCabinet);
  const DWORD LocalUnreadable = makeTape("Local unreadable");
  ASSERT_EQ(KavoSetTapeStatus(client(), Failed, 9), 0u);
  Elsewhere.RemovableTapes = {Failed, Unreadable, Kept};
  Elsewhere.failTapeReads(Unreadable, 7024, -1);
  Elsewhere.failTapeReads(LocalUnreadable, 7024, -1);
  Api->RebuildIndex();
  EXPECT_TRUE(Api->HasCapsule(Kept));
  EXPECT_FALSE(Api->HasCapsule(Failed));
  EXPECT_FALSE(Api->HasCapsule(Unreadable));
  // The slots close up: the kept one is right after the local one.
  EXPECT_EQ(Api->GetCapsuleIdAt(1), int(Kept));
  EXPECT_EQ(Api->GetCapsuleName(Kept), "Kept");
  // Only the local one is reported, and kept.
  EXPECT_TRUE(Api->HasCapsule(LocalUnreadable));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(842));
  // The removable library's cabinet comes after the local ones.
  EXPECT_EQ(Api->GetCabinetIdAt(Api->GetCabinetCount() - 1), int(Elsewhere.RemovableCabinet));
}

// Two connected servers and what a discovery found: this computer, the
// connected ones in other letter case, and one more.
class ServersDb : public CountingDb {
public:
  bool BrowseFails = false;
  DWORD FirstServer(HWND, uint16_t *Id) override { return *Id = 1, 0; }
  DWORD NextServer(HWND, uint16_t *Id, uint16_t Previous) override { return *Id = Previous == 1 ? 2 : 0, 0; }
  DWORD GetServerInfo(HWND, DWORD Id, ServerInfo **Info) override {
    if (Id != 1 && Id != 2)
      return 16039;
    *Info = new ServerInfo{};
    (*Info)->ServerID = uint16_t(Id);
    std::snprintf((*Info)->HostName, sizeof(*Info)->HostName, "%s", Id == 1 ? "ALPHA" : "BETA");
    return 0;
  }
  DWORD FreeServer(HWND, ServerInfo *Info) override {
    delete Info;
    return 0;
  }
  DWORD BrowseServer(HWND, KavoServerNameList **List) override {
    if (BrowseFails)
      return 0x2000090B;
    char Own[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD Size = sizeof Own;
    GetComputerName(Own, &Size);
    OwnName = Own;
    Names = {"alpha", OwnName, "Gamma", "beta"};
    Nodes.assign(Names.size(), KavoServerNameNode{});
    for (size_t I = 0; I < Names.size(); ++I) {
      Nodes[I].Name = Names[I].c_str();
      Nodes[I].Next = I + 1 < Names.size() ? &Nodes[I + 1] : nullptr;
    }
    Found.Head = &Nodes[0];
    Found.Count = uint32_t(Names.size());
    *List = &Found;
    return 0;
  }

private:
  std::string OwnName;
  std::vector<std::string> Names;
  std::vector<KavoServerNameNode> Nodes;
  KavoServerNameList Found{};
};

TEST_F(FollowTest, TheServerListHasTheConnectedServersThenTheOthersFound) {
  ServersDb Servers;
  CTapeApi Layer(Servers);
  ASSERT_TRUE(Layer.InitializeClient(explorer()));
  ASSERT_EQ(Layer.RebuildServerList(), 3);
  std::string Name;
  const char *const Expected[] = {"ALPHA", "BETA", "Gamma"};
  for (int I = 0; I < 3; ++I) {
    ASSERT_TRUE(Layer.GetServerNameAt(I, Name));
    EXPECT_EQ(Name, Expected[I]);
  }
  EXPECT_TRUE(Layer.IsServerConnectedAt(1));
  EXPECT_FALSE(Layer.IsServerConnectedAt(2));
  EXPECT_FALSE(Layer.GetServerNameAt(3, Name));
  EXPECT_EQ(Name, "");
  EXPECT_EQ(Layer.CountConnectedServers(), 2);
  EXPECT_EQ(Layer.GetServerName(2), "BETA");
  EXPECT_EQ(Layer.GetServerName(7), "");
  // Without the discovery the connected servers still show.
  Servers.BrowseFails = true;
  ASSERT_EQ(Layer.RebuildServerList(), 2);
  EXPECT_TRUE(Layer.GetServerNameAt(1, Name));
  EXPECT_EQ(Name, "BETA");
  Layer.CloseClient();
}

// The registered servers as the database lists them, with their flags.
std::vector<std::string> registeredServers(HWND Client) {
  std::vector<std::string> Hosts;
  char Host[64] = "";
  if (KavoFirstRegServer(Client, Host) != 0)
    return Hosts;
  while (Host[0]) {
    RegServerInfo *Info = nullptr;
    std::string Line = Host;
    if (KavoGetRegServerInfo(Client, Host, &Info) == 0 && Info) {
      Line += Info->AutoConnect ? " auto" : " manual";
      KavoFreeRegServer(Client, Info);
    }
    Hosts.push_back(Line);
    const std::string Previous = Host;
    Host[0] = 0;
    if (KavoNextRegServer(Client, Host, Previous.c_str()) != 0)
      break;
  }
  return Hosts;
}

// A host name or password longer than the registered entry holds is
// refused before anything is stored; the longest that fit are kept whole.
TEST_F(FollowTest, ARegisteredServerThatDoesNotFitItsEntryIsRefused) {
  ASSERT_TRUE(Api->UpdateRegServer("alpha", "secret", true, true));
  const std::vector<std::string> Before = registeredServers(client());
  ASSERT_EQ(Before, std::vector<std::string>{"ALPHA auto"});
  struct Case {
    std::string Host, Password;
    UINT Text;
  };
  const Case Cases[] = {{std::string(40, 'h'), "secret", 814},
                        {std::string(33, 'h'), "secret", 814},
                        {"beta", std::string(35, 'p'), 857}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Host.size());
    EXPECT_FALSE(Api->UpdateRegServer(C.Host, C.Password, true, false));
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, resText(C.Text));
    EXPECT_EQ(registeredServers(client()), Before);
  }
  const std::string Longest(32, 'g');
  ASSERT_TRUE(Api->UpdateRegServer(Longest, std::string(34, 'p'), true, false));
  std::vector<std::string> After = registeredServers(client());
  ASSERT_EQ(After.size(), 2u);
  EXPECT_NE(std::find(After.begin(), After.end(), std::string(32, 'G') + " manual"), After.end());
  EXPECT_TRUE(Api->UpdateRegServer("alpha", "", false, false));
  EXPECT_EQ(registeredServers(client()), std::vector<std::string>{std::string(32, 'G') + " manual"});
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

std::string fileBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// A record of the tape table that is not one: the rebuild says so, shows
// the others and writes nothing.
TEST_F(FollowTest, ADamagedTapeTableIsReportedAndLeftAsItIs) {
  const DWORD First = makeTape("First");
  const DWORD Second = makeTape("Second");
  const DWORD Third = makeTape("Third");
  std::string Table;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(rootHostPath()))
    if (Entry.path().filename() == "VAULTDBVideoCapsule.TRN")
      Table = Entry.path().string();
  ASSERT_FALSE(Table.empty());
  std::string Bytes = fileBytes(Table);
  // The middle of the second tape's record (its name lies 492 bytes into
  // it), separators and all, turned to garbage; its ID stays.
  const size_t At = Bytes.find("Second");
  ASSERT_NE(At, std::string::npos);
  for (size_t I = At - 300; I < At + 50; ++I)
    Bytes[I] = char(0xC3 ^ (I & 0x7F));
  std::ofstream(Table, std::ios::binary | std::ios::trunc) << Bytes;
  const std::string Damaged = fileBytes(Table);

  // The walk leaves the damaged record out; the others read as they are.
  Api->RebuildIndex();
  EXPECT_EQ(fileBytes(Table), Damaged);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_EQ(Api->GetCapsuleCount(), 2);
  EXPECT_EQ(Api->GetCapsuleName(First), "First");
  EXPECT_EQ(Api->GetCapsuleName(Third), "Third");
  EXPECT_FALSE(Api->HasCapsule(Second));
  // Asked for it by its ID (a notice about it), the layer reads it, says
  // why it cannot, and still writes nothing.
  EXPECT_EQ(Api->GetLastModifiedText(Second), "");
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_FALSE(Shown[0].Text.empty());
  Api->RereadCapsule(Second);
  EXPECT_FALSE(Api->HasCapsule(Second));
  EXPECT_EQ(fileBytes(Table), Damaged);
}

// A capsule whose movie file went: the index still shows it as it was, and
// deleting it (whole, or its movie data) is done without an error and
// touches no other capsule.
TEST_F(FollowTest, ACapsuleWhoseMovieFileVanishedCanStillBeDeleted) {
  struct Case {
    bool MovieOnly;
  };
  for (const Case C : {Case{false}, Case{true}}) {
    SCOPED_TRACE(C.MovieOnly ? "movie only" : "whole");
    const DWORD Gone = makeTape("Gone", 1, 0, 1, std::string(4096, 'g'));
    const DWORD Other = makeTape("Other", 1, 0, 1, std::string(4096, 'o'));
    Api->RebuildIndex();
    std::string Path, OtherPath;
    ASSERT_TRUE(Api->GetMovieFilePath(Gone, Path));
    ASSERT_TRUE(Api->GetMovieFilePath(Other, OtherPath));
    const std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(Path);
    const std::optional<std::string> OtherHost = tavisk::kernel::hostPathFromSuitePath(OtherPath);
    ASSERT_TRUE(Host && OtherHost);
    const std::string OtherBytes = fileBytes(*OtherHost);
    ASSERT_TRUE(std::filesystem::remove(*Host));

    Api->RereadCapsule(Gone);
    ASSERT_TRUE(Api->HasCapsule(Gone));
    EXPECT_EQ(Api->GetCapsuleName(Gone), "Gone");
    EXPECT_EQ(Api->DeleteCapsule(Gone, C.MovieOnly, false), 0);
    EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
    Api->RebuildIndex();
    EXPECT_EQ(Api->HasCapsule(Gone), C.MovieOnly);
    if (C.MovieOnly) {
      EXPECT_TRUE(Api->IsUnplayableCapsule(Gone));
    }
    EXPECT_TRUE(Api->HasCapsule(Other));
    EXPECT_EQ(Api->GetCapsuleName(Other), "Other");
    EXPECT_EQ(fileBytes(*OtherHost), OtherBytes);
    ASSERT_EQ(KavoDeleteTape(client(), Other, 1), 0u);
    if (C.MovieOnly) {
      ASSERT_EQ(KavoDeleteTape(client(), Gone, 1), 0u);
    }
  }
}

// The folder's capsule list says one reference for a list capsule whose
// reference text names four: the layer takes the one, reports nothing and
// writes nothing.
TEST_F(FollowTest, AReferenceTextLongerThanItsCountOnDiskGivesTheCount) {
  const DWORD Movie = makeTape("Movie", 1, 0, 1, std::string(2048, 'm'));
  const DWORD List = makeTape("List", 1, 1);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(client(), List, Movie), 0u);
  std::string Table;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(rootHostPath()))
    if (Entry.path().filename() == "VAULTDBVideoCapsuleList.SVD")
      Table = Entry.path().string();
  ASSERT_FALSE(Table.empty());
  std::string Bytes = fileBytes(Table);
  // Records of 5120 bytes after a 4096-byte header: the count at column
  // 266, the references at 271. In a new folder the movie capsule was made
  // first, so the list capsule's record is the second one that is used.
  std::vector<size_t> Used;
  for (size_t At = 4096; At + 5120 <= Bytes.size(); At += 5120)
    if (Bytes.compare(At, 4, "0000") != 0 && Bytes[At] != ' ' && Bytes[At] != '\0')
      Used.push_back(At);
  ASSERT_EQ(Used.size(), 2u);
  const size_t ListRecord = Used[1];
  ASSERT_EQ(Bytes.substr(ListRecord + 266, 4), "0001");
  const std::string MovieCapsule = std::to_string(std::stoi(Bytes.substr(Used[0], 4)));
  ASSERT_EQ(Bytes.compare(ListRecord + 271, MovieCapsule.size() + 1, MovieCapsule + ":"), 0);
  const std::string Longer = MovieCapsule + ":7:8:9:";
  Bytes.replace(ListRecord + 271, Longer.size(), Longer);
  std::ofstream(Table, std::ios::binary | std::ios::trunc) << Bytes;

  Api->RebuildIndex();
  uint32_t *Ids = nullptr;
  ASSERT_EQ(Api->GetLinkedCapsules(List, &Ids), 1);
  ASSERT_NE(Ids, nullptr);
  EXPECT_EQ(Ids[0], Movie);
  std::free(Ids);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_EQ(fileBytes(Table), Bytes);
}

} // namespace
} // namespace shelfview::test
