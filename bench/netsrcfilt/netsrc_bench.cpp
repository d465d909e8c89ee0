// A server recording streamed through the network source filter against a
// plain socket read of the same tape from the same server:
//   netsrc_bench [FOLDER] [MIB]
// FOLDER (default: the system's temporary folder) holds the machine root; MIB
// (default 200) is the size of the tape, an MPEG-2 program at 8 Mbit/s. The
// real tvserver program serves it. Then, taking turns, five runs each of:
// - the filter in mode 2 on the tape, its pin connected to the MPEG-2
//   splitter, read front to back through IAsyncReader in 32 KiB requests,
//   four in flight (as the splitter reads while it plays);
// - "ReadOpenTape", the movie port connected, "ReadSSG h 0", and the data
//   connection read into a null sink to the tape's end.
// Prints min/median/max and the ratio of the medians, plain over filter
// (target: at least 0.5). A first, untimed read through the filter checks
// every byte.
#include "../tvserver/bench_server.h"

#include "common/secret_digest.h"
#include "netsrcfilt/netsrcfilt.h"
#include "bench/common/filter_graph.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/tests/program_builder.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using tavisk::bench::create;
using tavisk::bench::pinOf;
using tavisk::bench::registerModule;
using tavisk::bench::Spread;
using tavisk::bench::spread;

using namespace tvserver_bench;
using Clock = std::chrono::steady_clock;

constexpr LONG kRequest = 32768;
constexpr int kInFlight = 4;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

[[noreturn]] void fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  std::exit(1);
}

// The whole tape through the filter's reader; Expected, when given, is
// compared with every byte that arrives.
double throughFilter(const std::string &Name, uint64_t Total, const std::vector<uint8_t> *Expected) {
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void **>(&Graph));
  IBaseFilter *Source = create(CLSID_NetSourceFilter), *Splitter = create(CLSID_MMSPLITTER);
  if (!Graph || !Source || !Splitter)
    fail("cannot make the graph");
  Graph->AddFilter(Source, "Network Source");
  Graph->AddFilter(Splitter, "Splitter");
  ISourceControl *Control = nullptr;
  IFileSourceFilter *File = nullptr;
  Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&Control));
  Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&File));
  if (!Control || !File || Control->SetSourceMode(2) != S_OK || File->Load(Name.c_str(), nullptr) != S_OK)
    fail("the filter cannot open the tape");
  Control->Release();
  File->Release();
  // Connecting ends the filter's connect phase: from then on it serves the
  // tape's own bytes from the server.
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Splitter, PINDIR_INPUT);
  if (!Out || !In || Graph->ConnectDirect(Out, In, nullptr) != S_OK)
    fail("the splitter does not take the stream");
  In->Release();
  IAsyncReader *Reader = nullptr;
  Out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
  Out->Release();
  IMemAllocator *Allocator = nullptr;
  CreateMemoryAllocator(&Allocator);
  ALLOCATOR_PROPERTIES Want{kInFlight, kRequest, 1, 0}, Got{};
  if (!Reader || !Allocator || FAILED(Allocator->SetProperties(&Want, &Got)) || FAILED(Allocator->Commit()))
    fail("no reader or allocator");

  const Clock::time_point Start = Clock::now();
  LONGLONG Next = 0;
  uint64_t Arrived = 0;
  int InFlight = 0;
  bool Intact = true;
  auto issue = [&] {
    IMediaSample *Sample = nullptr;
    if (Next >= LONGLONG(Total) || FAILED(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0)))
      return;
    const LONGLONG Length = std::min<LONGLONG>(kRequest, LONGLONG(Total) - Next);
    REFERENCE_TIME From = Next * UNITS, To = (Next + Length) * UNITS;
    Sample->SetTime(&From, &To);
    Next += Length;
    if (SUCCEEDED(Reader->Request(Sample, 0)))
      ++InFlight;
    else
      Sample->Release();
  };
  for (int I = 0; I < kInFlight; ++I)
    issue();
  while (InFlight > 0) {
    IMediaSample *Done = nullptr;
    DWORD_PTR User = 0;
    const HRESULT Result = Reader->WaitForNext(20000, &Done, &User);
    if (!Done)
      break;
    --InFlight;
    if (SUCCEEDED(Result)) {
      const long Length = Done->GetActualDataLength();
      if (Expected) {
        REFERENCE_TIME From = 0, To = 0;
        BYTE *Data = nullptr;
        Done->GetTime(&From, &To);
        Done->GetPointer(&Data);
        const size_t At = size_t(From / UNITS);
        Intact &= At + size_t(Length) <= Expected->size() &&
                  std::memcmp(Data, Expected->data() + At, size_t(Length)) == 0;
      }
      Arrived += uint64_t(Length);
    }
    Done->Release();
    issue();
  }
  const double Took = secondsSince(Start);
  Reader->Release();
  Allocator->Decommit();
  Allocator->Release();
  for (IUnknown *I : std::initializer_list<IUnknown *>{Source, Splitter, Graph})
    I->Release();
  if (Arrived != Total || !Intact) {
    std::fprintf(stderr, "through the filter: %llu of %llu bytes, %s\n", (unsigned long long)Arrived,
                 (unsigned long long)Total, Intact ? "intact" : "corrupted");
    std::exit(1);
  }
  return Took;
}

// The same tape from the same server with nothing between the socket and a
// buffer that is thrown away.
double plainRead(unsigned ServerPort, const std::string &Key, DWORD TapeID, uint64_t Total) {
  CommandConnection C(ServerPort);
  const std::string Token = tavisk::computeLoginToken(Key, 0x7F000001);
  if (!C.ok() || C.request("Initialize P=" + Token) != std::vector<std::string>{"Initialize OK"})
    fail("the server refuses the login");
  const std::vector<std::string> Open = C.request("ReadOpenTape " + std::to_string(TapeID));
  int Handle = 0;
  unsigned MoviePort = 0, IndexPort = 0;
  if (Open.size() != 1 || std::sscanf(Open[0].c_str(), "ReadOpen:%d %u %u", &Handle, &MoviePort, &IndexPort) != 3)
    fail("the server cannot open the tape");
  SOCKET Movie = connectTo(MoviePort);
  std::vector<char> Sink(1 << 20);
  const Clock::time_point Start = Clock::now();
  C.sendLine("ReadSSG " + std::to_string(Handle) + " 0");
  uint64_t Arrived = 0;
  while (Arrived < Total) {
    const int Got = recv(Movie, Sink.data(), int(Sink.size()), 0);
    if (Got <= 0)
      break;
    Arrived += uint64_t(Got);
  }
  const double Took = secondsSince(Start);
  for (std::string Line; !(Line = C.readLine()).empty() && Line != "NoMoreData:";) {
  }
  C.readLine();
  C.request("CloseTape " + std::to_string(Handle));
  closesocket(Movie);
  if (Arrived != Total)
    fail("the plain read came short");
  return Took;
}

} // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  const std::string Base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  const uint64_t Mib = argc > 2 ? std::max<uint64_t>(1, std::strtoull(argv[2], nullptr, 10)) : 200;
  MachineRoot Root(Base, "netsrc-bench");
  if (!Root.ok())
    fail("cannot make a machine root");
  std::string Error;
  WSADATA Sockets;
  if (!setUpMachine(Root.Path, TVSERVER_BENCH_BIN_DIR, "bench", Error) || WSAStartup(MAKEWORD(2, 2), &Sockets) != 0) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  const std::string Key = tavisk::deriveServerKey("bench");
  CoInitialize(nullptr);
  for (const char *Module : {"dshowgraph.so", "mpegsplit.so", "netsrcfilt.so"})
    if (!registerModule(TVSERVER_BENCH_BIN_DIR, Module))
      fail("cannot register the modules");

  // At least Mib MiB of an 8.2 Mbit/s program: 33,000-byte pictures at 29.97
  // a second and 192 kbit/s of sound, a little over 1,000,000 bytes a second.
  tavisk::dshow::mpegsplit::test::ProgramSpec Spec;
  const int Seconds = int(Mib * 1048576 / 1000000 + 1);
  Spec.Pictures = int(Seconds * 30000LL / 1001);
  Spec.GopLength = 15;
  Spec.PictureBytes = 33000;
  Spec.AudioFrames = int(Seconds * 48000LL / 1152);
  Spec.MuxRate = 8200000 / 400;
  const std::vector<uint8_t> Program = tavisk::dshow::mpegsplit::test::buildProgram(Spec);

  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "NetsrcBench";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "NetsrcBench", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD TapeID = 0;
  TapeInfo *Tape = nullptr;
  bool Stored = KavoDBInitialize(Me, 0) == 0 && KavoCreateTape(Me, &TapeID, "bench", 1, "bench", 0, 2) == 0 &&
                KavoOpenTape(Me, &Tape, TapeID, 1) == 0;
  for (size_t Done = 0; Stored && Done < Program.size(); Done += 1 << 20) {
    ULONGLONG Written = 0;
    const DWORD Piece = DWORD(std::min<size_t>(1 << 20, Program.size() - Done));
    Stored = KavoWriteMovieData(Me, Program.data() + Done, Piece, 0, &Written, Tape) == 0 && Written == Piece;
  }
  if (!Stored || KavoCloseTape(Me, Tape) != 0)
    fail("cannot write the tape");

  Server S{TVSERVER_BENCH_BIN_DIR};
  if (!S.start(Root.Path)) {
    S.stop();
    fail("the server did not start");
  }
  const std::string Name = "127.0.0.1:" + std::to_string(TapeID) + "P=" + tavisk::computeLoginToken(Key, 0x7F000001);
  const uint64_t Total = Program.size();
  throughFilter(Name, Total, &Program);
  std::vector<double> Filter, Plain;
  for (int Run = 0; Run < 5; ++Run) {
    Filter.push_back(throughFilter(Name, Total, nullptr));
    Plain.push_back(plainRead(S.Port, Key, TapeID, Total));
  }
  const Spread F = spread(Filter), P = spread(Plain);
  const double MiB = 1048576.0;
  std::printf("a %.1f MiB tape from the real server (seconds: min / median / max of five runs)\n",
              double(Total) / MiB);
  std::printf("  filter, mode 2, 32 KiB x 4 in flight: %.3f / %.3f / %.3f (median %.1f MiB/s)\n", F.Min, F.Median,
              F.Max, double(Total) / MiB / F.Median);
  std::printf("  plain socket, ReadSSG h 0:           %.3f / %.3f / %.3f (median %.1f MiB/s)\n", P.Min, P.Median,
              P.Max, double(Total) / MiB / P.Median);
  std::printf("  plain / filter, medians: %.3f (target >= 0.5); best runs: %.3f\n", P.Median / F.Median,
              P.Min / F.Min);

  S.stop();
  CoUninitialize();
  KavoDBClose(Me);
  DestroyWindow(Me);
  return 0;
}
