// The player's download of a server tape against a plain TCP copy of the
// same bytes between two processes, in one run:
//   roamview_copy_bench [FOLDER] [MIB]
// FOLDER (default: the system's temporary folder) holds the machine root;
// the real tvserver program serves a tape of MIB (default 1024) MiB of
// movie data. Three runs each, taking turns, of
// - CServerSocket::CopyFromServer into a folder of the machine, from the
//   call to the end of the copy (index, movie, summary and record written);
// - a sender process (this program with --send) that reads a file of the
//   same bytes and writes it to a loopback connection, and a receiver here
//   that writes what arrives into a file: from the accept to the file closed.
// Prints MiB/s min/median/max and the ratio of the medians, player over
// plain (target: at least 0.8).
#include "../tvserver/bench_server.h"

#include "roamview/app/player_messages.h"
#include "roamview/client/channel_list.h"
#include "roamview/client/server_socket.h"
#include "tools/testing/pump.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace tvserver_bench;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Set in main before the server starts, so that fail() can stop it: std::exit does not run the
// destructors of main's locals.
Server *Running = nullptr;

[[noreturn]] void fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  if (Running)
    Running->stop();
  std::exit(1);
}

// The shifted term changes the pattern every 512 bytes. Byte 0 is 0, while byte 512 gives 67072 +
// 1, which is 1 in the low eight bits; the product alone would repeat every 256 bytes.
uint8_t movieByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }

// The sender process: the file's bytes onto a connection to the port.
int sendFile(unsigned Port, const char *Path) {
  // The sender is a process of its own, so it needs its own socket start-up; main returns into
  // this function before doing one.
  WSADATA Sockets;
  WSAStartup(MAKEWORD(2, 2), &Sockets);
  const int In = ::open(Path, O_RDONLY);
  SOCKET Out = connectTo(Port);
  if (In < 0 || Out == INVALID_SOCKET)
    return 1;
  std::vector<uint8_t> Block(1 << 20);
  for (;;) {
    const ssize_t Got = ::read(In, Block.data(), Block.size());
    if (Got <= 0)
      break;
    if (!sendAll(Out, Block.data(), size_t(Got)))
      return 1;
  }
  // Closing the connection is the only end mark: the receiver reads until recv returns 0, as no
  // length is sent ahead.
  closesocket(Out);
  ::close(In);
  return 0;
}

double plainCopy(const std::string &Source, const std::string &Target) {
  unsigned Port = 0;
  // Listening begins before the sender is spawned, so its connection cannot come too early. The
  // port goes to it as text on the command line.
  SOCKET Listen = listenAnywhere(Port);
  const std::string PortText = std::to_string(Port);
  char Self[] = "/proc/self/exe";
  char Send[] = "--send";
  std::vector<char *> Argv = {Self, Send, const_cast<char *>(PortText.c_str()), const_cast<char *>(Source.c_str()),
                              nullptr};
  pid_t Child = 0;
  // Starts this same program again; its four arguments lead main straight to sendFile.
  if (posix_spawn(&Child, "/proc/self/exe", nullptr, nullptr, Argv.data(), environ) != 0)
    fail("cannot start the sender");
  SOCKET In = accept(Listen, nullptr, nullptr);
  // Taken after the accept, so starting the sender process is not counted.
  const Clock::time_point Start = Clock::now();
  const int Out = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> Block(0x80000);
  for (;;) {
    const int Got = recv(In, Block.data(), int(Block.size()), 0);
    if (Got <= 0)
      break;
    if (::write(Out, Block.data(), size_t(Got)) != Got)
      fail("the receiver cannot write");
  }
  ::close(Out);
  // Read after the file is closed but before the sockets are closed and the child is awaited,
  // which are not part of the copy.
  const double Seconds = secondsSince(Start);
  closesocket(In);
  closesocket(Listen);
  int Status = 0;
  // Collects the ended sender, so that no zombie process is left behind by each run.
  waitpid(Child, &Status, 0);
  std::remove(Target.c_str());
  return Seconds;
}

// Stands in for the player application. Settings read back as the caller's defaults and writes are
// accepted but dropped, so no stored profile influences the copy; only copyFinished records
// anything.
class BenchHost : public roamview::ServerClientHost {
public:
  roamview::CChannelList *channelList() override { return &Channels; }
  bool playerRunning() override { return true; }
  int32_t localCapsuleId() override { return 0; }
  void setLocalCapsuleSizes(int64_t, int64_t) override {}
  std::string profileString(const char *, const char *, const char *Default) override { return Default; }
  bool writeProfileString(const char *, const char *, const char *) override { return true; }
  int profileInt(const char *, const char *, int Default) override { return Default; }
  bool writeProfileInt(const char *, const char *, int) override { return true; }
  void copyFinished(bool, bool Whole, const std::string &) override {
    Finished = true;
    Ok = Whole;
  }
  roamview::CChannelList Channels;
  bool Finished = false, Ok = false;
};

// Pumps this thread's messages until the client reports the given state code, or returns false
// when the time limit passes first. Other codes are passed over.
bool waitForCode(int Code) {
  bool Seen = false;
  tavisk::testing::pumpUntil(
      60000, [&] { return Seen; },
      [&](MSG &M) {
        if (M.message == roamview::PlayerMessageId(roamview::MsgSequenceStateChange) && int(M.wParam) == Code)
          Seen = true;
        return false;
      });
  return Seen;
}

// Times one download through the client, from the call to the copyFinished callback, and leaves
// the client ready for the next.
double playerCopy(roamview::CServerSocket &Client, BenchHost &Host, DWORD TapeID, const std::string &Base) {
  // The host serves all three runs. Left true from the run before, this flag would end the wait
  // below at once.
  Host.Finished = false;
  const Clock::time_point Start = Clock::now();
  if (!Client.CopyFromServer(int32_t(TapeID), Base))
    fail("the copy does not start");
  tavisk::testing::pumpUntil(600000, [&] { return Host.Finished; });
  const double Seconds = secondsSince(Start);
  if (!Host.Ok)
    fail("the copy failed");
  // The client may still be settling after the callback. Waiting for Idle lets the next copy start
  // from rest, and falls outside the measured time.
  tavisk::testing::pumpUntil(2000, [&] { return Client.state() == roamview::ServerState::Idle; });
  // The copy leaves a movie and its companion files under one base name; removing them keeps three
  // runs from piling up on the disk.
  for (const char *Suffix : {".MPG", ".SSX", ".SCX", ".SDB"})
    DeleteFile((Base + Suffix).c_str());
  return Seconds;
}

} // namespace

int main(int argc, char **argv) {
  // Comes before all set-up, so the sender never makes a machine root or a server. The count is
  // program, --send, port and path.
  if (argc == 4 && std::strcmp(argv[1], "--send") == 0)
    return sendFile(unsigned(std::atoi(argv[2])), argv[3]);
  namespace fs = std::filesystem;
  const std::string Base = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()).string();
  // Text that is not a number, zero and negative values all become 1 MiB.
  const uint64_t MiB = argc > 2 ? uint64_t(std::max(1, std::atoi(argv[2]))) : 1024;
  const uint64_t Size = MiB << 20;
  MachineRoot Root(Base, "roamview-copy-bench");
  if (!Root.ok())
    fail("cannot make a machine root");
  std::string Error;
  WSADATA Sockets;
  if (!setUpMachine(Root.Path, TVSERVER_BENCH_BIN_DIR, "bench", Error) || WSAStartup(MAKEWORD(2, 2), &Sockets) != 0) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  AfxSocketInit();

  // The tape, and a host file of the same bytes for the plain copy.
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "RoamviewCopyBench";
  RegisterClass(&Class);
  // A message-only window: never shown, it identifies this program to the tape database and
  // receives the client's state messages.
  HWND Me = CreateWindowEx(0, "RoamviewCopyBench", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  const std::string Plain = Root.Path + "/plain-source.bin";
  const int PlainFile = ::open(Plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  DWORD TapeID = 0;
  TapeInfo *Tape = nullptr;
  // Each step needs the one before it, and the chain stops at the first failure. Stored then also
  // skips the writing loop.
  bool Stored = KavoDBInitialize(Me, 0) == 0 && KavoCreateTape(Me, &TapeID, "bench", 1, "bench", 0, 1) == 0 &&
                KavoOpenTape(Me, &Tape, TapeID, 1) == 0 && PlainFile >= 0;
  std::vector<uint8_t> Block(1 << 20);
  // Size is a whole number of MiB and the block is 1 MiB, so the last pass ends exactly at Size.
  // One block goes to both the tape and the host file, which keeps their bytes equal.
  for (uint64_t Done = 0; Stored && Done < Size; Done += Block.size()) {
    for (size_t I = 0; I < Block.size(); ++I)
      Block[I] = movieByte(Done + I);
    ULONGLONG Written = 0;
    Stored = KavoWriteMovieData(Me, Block.data(), DWORD(Block.size()), 0, &Written, Tape) == 0 &&
             Written == Block.size() && ::write(PlainFile, Block.data(), Block.size()) == ssize_t(Block.size());
  }
  // An index of 33096 bytes, zero after its four opening letters, so that the tape has one for the
  // client to copy beside the movie.
  std::vector<uint8_t> Index(328 + 4 * 8192, 0);
  std::memcpy(Index.data(), "SSix", 4);
  ULONGLONG Written = 0;
  Stored = Stored && KavoWriteIndexInfoData(Me, Index.data(), DWORD(Index.size()), 0, &Written, Tape) == 0;
  ::close(PlainFile);
  if (!Stored || KavoCloseTape(Me, Tape) != 0)
    fail("cannot write the tape");
  if (!CreateDirectory("C:\\copies", nullptr))
    fail("cannot make the copies folder");

  Server S{TVSERVER_BENCH_BIN_DIR};
  // Set before start(), so a server that fails to come up is stopped too.
  Running = &S;
  if (!S.start(Root.Path))
    fail("the server did not start");

  BenchHost Host;
  roamview::CServerSocket Client(Host, roamview::PlayerVersion::parse("5.1.0.0"));
  Client.SetOwner(Me);
  // Connect only begins the log-in; its end arrives as a message to the owner window, so SetOwner
  // has to come first.
  if (!Client.Connect("127.0.0.1", "bench", FALSE, S.Port) || !waitForCode(roamview::DoneLists))
    fail("the client does not log in");
  if (!Client.RequestTapeInfo(int32_t(TapeID)) || !waitForCode(roamview::DoneTapeInfo))
    fail("no tape information");

  std::vector<double> Player, Copy;
  // The two copies alternate, so a slow spell of the machine tends to touch both rather than one
  // side alone.
  for (int Run = 0; Run < 3; ++Run) {
    // MiB divided by seconds: 1024 MiB in 4 s is 256. Each run has its own base name, 1000 to
    // 1002.
    Player.push_back(double(Size) / 1048576.0 / playerCopy(Client, Host, TapeID, "C:\\copies\\" + std::to_string(1000 + Run)));
    Copy.push_back(double(Size) / 1048576.0 / plainCopy(Plain, Root.Path + "/plain-target.bin"));
  }
  // With three sorted values, the places 0, 1 and 2 are the minimum, median and maximum printed
  // below.
  std::sort(Player.begin(), Player.end());
  std::sort(Copy.begin(), Copy.end());
  std::printf("a %llu MiB tape from the real server on loopback\n", (unsigned long long)MiB);
  std::printf("  MiB/s: min / median / max of three runs\n");
  std::printf("  CServerSocket::CopyFromServer:   %.1f / %.1f / %.1f\n", Player[0], Player[1], Player[2]);
  std::printf("  plain TCP copy, two processes:   %.1f / %.1f / %.1f\n", Copy[0], Copy[1], Copy[2]);
  // These are rates, so higher is better for the player: 400 against 500 MiB/s gives 0.800 and
  // just meets the target.
  std::printf("  player / plain, medians: %.3f (target >= 0.8)\n", Player[1] / Copy[1]);
  // Taken down in reverse: the client leaves before its server stops, and the window goes last
  // because the database was opened with it.
  Client.Disconnect();
  S.stop();
  KavoDBClose(Me);
  DestroyWindow(Me);
  return 0;
}
