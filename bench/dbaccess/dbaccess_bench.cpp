// Reading speed of the database access server, in a fresh machine root:
//   dbaccess_bench [FOLDER]
// FOLDER (default: the system's temporary folder) holds the machine root.
//
// A 200 MiB capsule is read from start to end in 64 KiB blocks, once through
// ReadMovie of IQvxserviceRtn by its virtual table (as the network source
// filter reads) and once through KavoReadMovieData directly. Seven rounds,
// alternating; prints min, median and max of both rates and the ratio of the
// medians, which should stay at 0.9 or above.
#include "bench/common/bench_machine.h"
#include "dbaccess/dbaccess.h"
#include "platform/kernel/machine.h"
#include "platform/mfc/mfc.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// A whole multiple of the 1 MiB buffer that main writes from, so 200 writes give exactly this
// length. The readers compare their totals with it, and a size that is not a multiple would make
// the capsule longer and fail both.
constexpr uint64_t CapsuleBytes = 200ull << 20;
constexpr uint32_t BlockBytes = 64 * 1024;
// Odd, so that index Rounds / 2 of the sorted rates (3 of 0 to 6) is the true median.
constexpr int Rounds = 7;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Gives the seconds of one full read, or -1 when the tape does not open or the byte total differs
// from CapsuleBytes. Opening and closing stay outside the timed span, as in server().
double direct(HWND Window, DWORD TapeID, std::vector<BYTE> &Block) {
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Window, &Tape, TapeID, 0) != 0)
    return -1;
  Clock::time_point Start = Clock::now();
  uint64_t Total = 0;
  for (;;) {
    ULONGLONG Read = 0;
    DWORD Result = KavoReadMovieData(Window, Block.data(), BlockBytes, 0, &Read, Tape);
    // Added before Result is tested, so bytes delivered together with a nonzero result still
    // count.
    Total += Read;
    if (Result != 0 || Read == 0)
      break;
  }
  double Seconds = secondsSince(Start);
  KavoCloseTape(Window, Tape);
  return Total == CapsuleBytes ? Seconds : -1;
}

double server(IQvxserviceRtn *Server, DWORD TapeID, std::vector<BYTE> &Block) {
  LONG Handle = 0, Result = 0;
  if (Server->OpenVideoCapsule(LONG(TapeID), &Handle, &Result) != S_OK)
    return -1;
  Clock::time_point Start = Clock::now();
  uint64_t Total = 0;
  for (;;) {
    // Count goes in as the room and comes back as the bytes read, so it is set anew for each call.
    LONG Count = BlockBytes;
    if (Server->ReadMovie(Handle, reinterpret_cast<LONG *>(Block.data()), &Count, &Result) != S_OK || Count == 0)
      break;
    Total += uint64_t(Count);
  }
  double Seconds = secondsSince(Start);
  Server->CloseVideoCapsule(Handle, &Result);
  return Total == CapsuleBytes ? Seconds : -1;
}

// Takes the rates by value, so sorting leaves the caller's vector as it was. Rates must not be
// empty.
void report(const char *What, std::vector<double> Rates) {
  std::sort(Rates.begin(), Rates.end());
  std::printf("%-34s min %8.1f  median %8.1f  max %8.1f MiB/s\n", What, Rates.front(), Rates[Rates.size() / 2],
              Rates.back());
}

} // namespace

// Exits with 0 when the ratio reaches 0.9, 2 when it is lower, and 1 when set-up, preparation or a
// read fails.
int main(int argc, char **argv) {
  TaviskAttachLinkedLibraries();
  tavisk::bench::BenchMachine Machine("dbaccess-bench", argc > 1 ? argv[1] : "", DBACCESS_BENCH_BIN_DIR);
  int Exit = 1;
  if (!Machine.ok()) {
    std::fprintf(stderr, "set-up: %s\n", Machine.error().c_str());
  } else {
    CoInitialize(nullptr);
    CWnd Client;
    Client.CreateEx(0, nullptr, "bench client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    HWND Window = Client.GetSafeHwnd();
    SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    IQvxserviceRtn *Server = nullptr;
    DWORD TapeID = 0;
    TapeInfo *Tape = nullptr;
    std::vector<BYTE> Block(BlockBytes * 16);
    for (size_t I = 0; I < Block.size(); ++I)
      Block[I] = BYTE(I * 31 + 7);
    // Each step needs the one before: KavoCreateTape fills in the TapeID that KavoOpenTape takes,
    // and the first failure skips the rest.
    bool Ready = KavoDBInitialize(Window, KAVO_CLIENT_VIEWER) == 0 &&
                 KavoCreateTape(Window, &TapeID, "bench", 1, "dbaccess_bench", 0, 2) == 0 &&
                 KavoOpenTape(Window, &Tape, TapeID, 1) == 0;
    for (uint64_t Done = 0; Ready && Done < CapsuleBytes; Done += Block.size()) {
      ULONGLONG Written = 0;
      DWORD Result = KavoWriteMovieData(Window, Block.data(), DWORD(Block.size()), 0, &Written, Tape);
      // Result 2012 is accepted like 0, provided the whole block was written; anything else ends
      // the loop.
      Ready = (Result == 0 || Result == 2012) && Written == Block.size();
    }
    // The close stands left of the && so that it runs even after a failed write.
    if (Tape)
      Ready = KavoCloseTape(Window, Tape) == 0 && Ready;
    Ready = Ready && CoCreateInstance(CLSID_QvxserviceRtn, nullptr, CLSCTX_INPROC_SERVER, IID_IQvxserviceRtn,
                                      reinterpret_cast<void **>(&Server)) == S_OK;
    if (!Ready) {
      std::fprintf(stderr, "cannot prepare the capsule or the server\n");
    } else {
      std::vector<double> Direct, ThroughServer;
      const double MiB = double(CapsuleBytes) / (1 << 20);
      for (int Round = 0; Round < Rounds; ++Round) {
        double D = direct(Window, TapeID, Block), S = server(Server, TapeID, Block);
        // Leaving early keeps Direct shorter than Rounds, so nothing is reported and Exit stays 1.
        if (D <= 0 || S <= 0) {
          std::fprintf(stderr, "a read fell short\n");
          break;
        }
        Direct.push_back(MiB / D);
        ThroughServer.push_back(MiB / S);
      }
      if (Direct.size() == Rounds) {
        report("KavoReadMovieData, 64 KiB blocks", Direct);
        report("ReadMovie by vtable, 64 KiB blocks", ThroughServer);
        // report() sorted only its copies, so the medians need their own sort. Medians of 950 and
        // 1000 MiB/s give 0.95 and exit 0.
        std::sort(Direct.begin(), Direct.end());
        std::sort(ThroughServer.begin(), ThroughServer.end());
        double Ratio = ThroughServer[Rounds / 2] / Direct[Rounds / 2];
        std::printf("ratio (server / direct, medians): %.3f (target >= 0.9)\n", Ratio);
        Exit = Ratio >= 0.9 ? 0 : 2;
      }
      // The server object has to go before CoUninitialize.
      Server->Release();
    }
    KavoDBClose(Window);
    CoUninitialize();
  }
  return Exit;
}
