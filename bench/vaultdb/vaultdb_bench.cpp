// Recordings database speed, in a fresh machine root of its own:
//   vaultdb_bench [FOLDER]
// FOLDER (default: the system's temporary folder) holds the machine root, so
// the drive measured is the drive of FOLDER.
//
// 1. Writing: 1 GiB of movie data through KavoWriteMovieData in 512 KiB
//    calls, and the same bytes through plain WriteFile calls into a file on
//    the same drive; best of three each. Prints both rates and their ratio
//    (the database path should keep above 0.8 of plain writes).
// 2. Tapes: creates tapes up to 100 and then up to 1000, listing all of
//    them after each step; prints the cost per tape at 100 and at 1000 (it
//    should not grow faster than linearly, so the two should be close).
#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"
#include "bench/vaultdb/bench_database.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t TotalBytes = 1ull << 30;
constexpr uint32_t CallBytes = 512 * 1024;

double secondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

double plainWrite(const std::vector<BYTE> &Block) {
  const char *Path = "C:\\Bench\\plain.bin";
  Clock::time_point Start = Clock::now();
  HANDLE File = CreateFile(Path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return -1;
  for (uint64_t Done = 0; Done < TotalBytes; Done += CallBytes) {
    DWORD Written = 0;
    if (!WriteFile(File, Block.data(), CallBytes, &Written, nullptr) || Written != CallBytes) {
      CloseHandle(File);
      return -1;
    }
  }
  CloseHandle(File);
  double Seconds = secondsSince(Start);
  DeleteFile(Path);
  return Seconds;
}

double tapeWrite(HWND Window, const std::vector<BYTE> &Block) {
  DWORD Id = 0;
  if (KavoCreateTape(Window, &Id, "bench", 1, "vaultdb_bench", 0, 1) != 0)
    return -1;
  Clock::time_point Start = Clock::now();
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Window, &Tape, Id, 1) != 0)
    return -1;
  for (uint64_t Done = 0; Done < TotalBytes; Done += CallBytes) {
    ULONGLONG Written = 0;
    DWORD Result = KavoWriteMovieData(Window, Block.data(), CallBytes, 0, &Written, Tape);
    if ((Result != 0 && Result != 2012) || Written != CallBytes) {
      KavoCloseTape(Window, Tape);
      return -1;
    }
  }
  KavoCloseTape(Window, Tape);
  double Seconds = secondsSince(Start);
  KavoDeleteTape(Window, Id, 1);
  return Seconds;
}

void benchWrites(HWND Window) {
  std::vector<BYTE> Block(CallBytes);
  for (uint32_t I = 0; I < CallBytes; ++I)
    Block[I] = BYTE(I * 131 + (I >> 9));
  double Plain = 1e9, Tape = 1e9;
  for (int Run = 0; Run < 3; ++Run) {
    double P = plainWrite(Block), T = tapeWrite(Window, Block);
    if (P < 0 || T < 0) {
      std::printf("write benchmark failed (run %d)\n", Run);
      return;
    }
    Plain = P < Plain ? P : Plain;
    Tape = T < Tape ? T : Tape;
  }
  double MiB = double(TotalBytes) / (1024.0 * 1024.0);
  std::printf("1 GiB in 512 KiB calls, best of 3:\n");
  std::printf("  plain WriteFile      %8.1f MiB/s\n", MiB / Plain);
  std::printf("  KavoWriteMovieData   %8.1f MiB/s\n", MiB / Tape);
  std::printf("  ratio (database / plain) %.3f  (target > 0.8)\n", Plain / Tape);
}

// Creates tapes until Count exist, then lists them all; the seconds taken.
double growTo(HWND Window, int &Have, int Count) {
  Clock::time_point Start = Clock::now();
  for (; Have < Count; ++Have) {
    DWORD Id = 0;
    std::string Name = "tape " + std::to_string(Have + 1);
    if (KavoCreateTape(Window, &Id, Name.c_str(), 1, "vaultdb_bench", 0, 1) != 0)
      return -1;
  }
  int Listed = 0;
  DWORD Id = 0;
  for (DWORD Result = KavoFirstTape(Window, &Id, 0); Result == 0 && Id; Result = KavoNextTape(Window, &Id, Id, 0))
    ++Listed;
  if (Listed != Count)
    return -1;
  return secondsSince(Start);
}

void benchTapes(HWND Window) {
  int Have = 0;
  double First = growTo(Window, Have, 100);
  double Next = growTo(Window, Have, 1000);
  if (First < 0 || Next < 0) {
    std::printf("tape benchmark failed\n");
    return;
  }
  // The second step creates 900 tapes and lists 1000.
  double At100 = First / 100, At1000 = Next / 900;
  std::printf("creating and listing tapes:\n");
  std::printf("  per tape at  100 tapes  %8.3f ms\n", At100 * 1000);
  std::printf("  per tape at 1000 tapes  %8.3f ms\n", At1000 * 1000);
  std::printf("  growth (1000 / 100)     %.2f  (linear cost: about 1)\n", At1000 / At100);
}

} // namespace

int main(int argc, char **argv) {
  std::filesystem::path Base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  vaultdb_bench::BenchDatabase Db = vaultdb_bench::openBenchDatabase(Base, "vaultdb-bench", "VaultdbBench");
  if (!Db.Window)
    return 1;
  HWND Window = Db.Window;
  benchWrites(Window);
  benchTapes(Window);
  KavoDBClose(Window);
  DestroyWindow(Window);
  std::error_code Ignored;
  std::filesystem::remove_all(Db.Root, Ignored);
  return 0;
}
