// Streaming speed of the server's data ports, with the real tvserver program
// serving a machine root of its own:
//   tvserver_bench [FOLDER] [MIB]
// FOLDER (default: the system's temporary folder) holds the machine root;
// MIB (default 200) is the size of the streamed tape.
//
// 1. One stream: the tape streamed over loopback through "ReadSSG" with a
//    count of 0 (continuous streaming), against the same bytes read from a
//    plain file and sent through a plain loopback socket; best of three
//    each. Prints both rates and their ratio (target: at least 0.5).
// 2. Ten clients: ten command connections each open the tape and stream it
//    at the same time. Prints the total rate and whether every byte arrived,
//    checked against the pattern the tape was written with.
#include "bench_server.h"

#include "vaultdb/vaultdb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tvserver_bench;

using Clock = std::chrono::steady_clock;

constexpr size_t BlockBytes = 1 << 20;
constexpr int Clients = 10;

double secondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

uint8_t patternByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }

void fillPattern(std::vector<uint8_t> &Block, uint64_t From) {
  for (size_t I = 0; I < Block.size(); ++I)
    Block[I] = patternByte(From + I);
}


// Receives Total bytes, checking them against the pattern; the count of
// bytes that arrived, and whether every one was right.
struct Received {
  uint64_t Bytes = 0;
  bool Intact = true;
};

// The pattern repeats every 131072 bytes (131 x N and N >> 9 both come
// back to their values mod 256), so a copy of two periods lets every
// received piece be checked with one memcmp.
constexpr uint64_t PatternPeriod = 131072;

const std::vector<uint8_t> &patternCopy() {
  static const std::vector<uint8_t> Copy = [] {
    std::vector<uint8_t> Bytes(2 * PatternPeriod + BlockBytes);
    fillPattern(Bytes, 0);
    return Bytes;
  }();
  return Copy;
}

Received receiveAll(SOCKET S, uint64_t Total) {
  Received R;
  std::vector<char> Buffer(BlockBytes);
  const std::vector<uint8_t> &Expected = patternCopy();
  while (R.Bytes < Total) {
    int Got = recv(S, Buffer.data(), int(std::min<uint64_t>(Buffer.size(), Total - R.Bytes)), 0);
    if (Got <= 0)
      break;
    R.Intact &= std::memcmp(Buffer.data(), Expected.data() + R.Bytes % PatternPeriod, size_t(Got)) == 0;
    R.Bytes += uint64_t(Got);
  }
  return R;
}

// The baseline: the file read in 1 MiB blocks and sent through a loopback
// socket to a receiver that checks every byte.
double plainCopy(const std::string &Path, uint64_t Total) {
  unsigned Port = 0;
  SOCKET Listener = listenAnywhere(Port);
  Received R;
  std::thread Receiver([&] {
    SOCKET S = connectTo(Port);
    R = receiveAll(S, Total);
    closesocket(S);
  });
  SOCKET Peer = accept(Listener, nullptr, nullptr);
  Clock::time_point Start = Clock::now();
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<uint8_t> Block(BlockBytes);
  DWORD Read = 0;
  while (File != INVALID_HANDLE_VALUE && ReadFile(File, Block.data(), DWORD(Block.size()), &Read, nullptr) && Read)
    if (!sendAll(Peer, Block.data(), Read))
      break;
  closesocket(Peer);
  Receiver.join();
  double Seconds = secondsSince(Start);
  CloseHandle(File);
  closesocket(Listener);
  if (R.Bytes != Total || !R.Intact)
    return -1;
  return double(Total) / Seconds;
}


// One stream through the server: open, connect the movie port, "ReadSSG h
// 0", every byte read and checked, "NoMoreData:" awaited, the tape closed.
struct StreamResult {
  Received Data;
  bool Ended = false;
  double Seconds = 0;
};

StreamResult streamThroughServer(unsigned ServerPort, DWORD TapeID, uint64_t Total) {
  StreamResult R;
  CommandConnection C(ServerPort);
  if (!C.ok() || C.request("Initialize") != std::vector<std::string>{"Initialize OK"})
    return R;
  std::vector<std::string> Open = C.request("ReadOpenTape " + std::to_string(TapeID));
  int Handle = 0;
  unsigned MoviePort = 0, IndexPort = 0;
  if (Open.size() != 1 || std::sscanf(Open[0].c_str(), "ReadOpen:%d %u %u", &Handle, &MoviePort, &IndexPort) != 3)
    return R;
  SOCKET Movie = connectTo(MoviePort);
  Clock::time_point Start = Clock::now();
  C.sendLine("ReadSSG " + std::to_string(Handle) + " 0");
  R.Data = receiveAll(Movie, Total);
  R.Seconds = secondsSince(Start);
  // The reply to the request itself ("."), then the end of the stream.
  std::string Line;
  while (!(Line = C.readLine()).empty() && Line != "NoMoreData:") {
  }
  R.Ended = Line == "NoMoreData:" && C.readLine() == ".";
  C.request("CloseTape " + std::to_string(Handle));
  closesocket(Movie);
  return R;
}


// The tape the server streams, and the same bytes in a plain file.
bool makeData(HWND Me, uint64_t Total, DWORD &TapeID, const std::string &PlainPath) {
  if (KavoCreateTape(Me, &TapeID, "streamed by the benchmark", 1, "bench", 0, 1) != 0)
    return false;
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Me, &Tape, TapeID, 1) != 0)
    return false;
  HANDLE File = CreateFile(PlainPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  std::vector<uint8_t> Block(BlockBytes);
  bool Ok = File != INVALID_HANDLE_VALUE;
  for (uint64_t Done = 0; Ok && Done < Total; Done += Block.size()) {
    fillPattern(Block, Done);
    ULONGLONG Written = 0;
    DWORD Plain = 0;
    Ok = KavoWriteMovieData(Me, Block.data(), DWORD(Block.size()), 0, &Written, Tape) == 0 &&
         WriteFile(File, Block.data(), DWORD(Block.size()), &Plain, nullptr) && Plain == Block.size();
  }
  CloseHandle(File);
  return KavoCloseTape(Me, Tape) == 0 && Ok;
}

} // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::string Base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  uint64_t Total = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200) * BlockBytes;
  MachineRoot Root(Base, "tvserver-bench");
  if (!Root.ok()) {
    std::fprintf(stderr, "cannot make a machine root in %s\n", Base.c_str());
    return 1;
  }
  std::string Error;
  WSADATA Sockets;
  if (!setUpMachine(Root.Path, TVSERVER_BENCH_BIN_DIR, {}, Error) || WSAStartup(MAKEWORD(2, 2), &Sockets) != 0) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "TvserverBench";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "TvserverBench", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD TapeID = 0;
  const std::string PlainPath = "C:\\plain-copy.bin";
  if (KavoDBInitialize(Me, 0) != 0 || !makeData(Me, Total, TapeID, PlainPath)) {
    std::fprintf(stderr, "cannot write the tape\n");
    return 1;
  }
  Server S{TVSERVER_BENCH_BIN_DIR};
  if (!S.start(Root.Path)) {
    std::fprintf(stderr, "the server did not start\n");
    S.stop();
    return 1;
  }

  int Failures = 0;
  double BestServer = 0, BestPlain = 0;
  for (int Run = 0; Run < 3; ++Run) {
    StreamResult R = streamThroughServer(S.Port, TapeID, Total);
    if (R.Data.Bytes != Total || !R.Data.Intact || !R.Ended) {
      std::printf("stream %d: %llu of %llu bytes, %s, %s\n", Run, (unsigned long long)R.Data.Bytes,
                  (unsigned long long)Total, R.Data.Intact ? "intact" : "corrupted",
                  R.Ended ? "ended" : "no end line");
      ++Failures;
      continue;
    }
    BestServer = std::max(BestServer, double(Total) / R.Seconds);
    BestPlain = std::max(BestPlain, plainCopy(PlainPath, Total));
  }
  const double MiB = 1048576.0;
  std::printf("one stream of %llu MiB: ReadSSG %.1f MiB/s, plain socket copy %.1f MiB/s, ratio %.2f (target >= 0.5)\n",
              (unsigned long long)(Total / BlockBytes), BestServer / MiB, BestPlain / MiB,
              BestPlain > 0 ? BestServer / BestPlain : 0.0);

  std::vector<StreamResult> Results(Clients);
  std::vector<std::thread> Threads;
  Clock::time_point Start = Clock::now();
  for (int I = 0; I < Clients; ++I)
    Threads.emplace_back([&, I] { Results[size_t(I)] = streamThroughServer(S.Port, TapeID, Total); });
  for (std::thread &T : Threads)
    T.join();
  double Seconds = secondsSince(Start);
  uint64_t Arrived = 0;
  int Complete = 0;
  for (const StreamResult &R : Results) {
    Arrived += R.Data.Bytes;
    Complete += R.Data.Bytes == Total && R.Data.Intact && R.Ended;
  }
  std::printf("%d clients at once: %.1f MiB/s in total, %d of %d streams complete and intact (%llu of %llu bytes)\n",
              Clients, double(Arrived) / MiB / Seconds, Complete, Clients, (unsigned long long)Arrived,
              (unsigned long long)Total * Clients);
  Failures += Clients - Complete;

  S.stop();
  KavoDBClose(Me);
  DestroyWindow(Me);
  return Failures ? 1 : 0;
}
