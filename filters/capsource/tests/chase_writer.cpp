// A recording process for the chasing tests: writes a program stream into a
// tape at the stream's own rate, the way the capsule writer does, and
// closes it.
//   capsource_chase_writer TAPEID SUITEPATH SECONDS REPORTFILE
// Opens TAPEID for writing (with notices), writes a capsule header to the
// index data, then the bytes of the file at SUITEPATH spread evenly over
// SECONDS in 40 ms steps, and closes the tape. Report lines: "opened
// RESULT", "written BYTES" once a second, "closing TICKS", "closed RESULT
// TICKS". TICKS are the platform's tick count.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

static FILE *Report = nullptr;

static void report(const char *Format, unsigned long long A, unsigned long long B = 0) {
  std::fprintf(Report, Format, A, B);
  std::fputc('\n', Report);
  std::fflush(Report);
}

static std::vector<BYTE> readWhole(const char *Path) {
  std::vector<BYTE> Bytes;
  HANDLE File = CreateFile(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return Bytes;
  LARGE_INTEGER Size{};
  if (GetFileSizeEx(File, &Size)) {
    Bytes.resize(size_t(Size.QuadPart));
    DWORD Got = 0;
    if (!ReadFile(File, Bytes.data(), DWORD(Bytes.size()), &Got, nullptr) || Got != Bytes.size())
      Bytes.clear();
  }
  CloseHandle(File);
  return Bytes;
}

static int record(HWND Window, DWORD TapeID, const std::vector<BYTE> &Stream, double Seconds) {
  TapeInfo *Tape = nullptr;
  DWORD Result = KavoOpenTapeWithNotice(Window, &Tape, TapeID, 1);
  report("opened %llu", Result);
  if (Result)
    return 1;
  ULONGLONG Written = 0;
  std::vector<BYTE> Header(328, 0);
  KavoWriteIndexInfoData(Window, Header.data(), DWORD(Header.size()), 0, &Written, Tape);
  const ULONGLONG Start = GetTickCount64();
  ULONGLONG LastReport = Start;
  size_t Done = 0;
  while (Done < Stream.size()) {
    // Where the stream should be by now, in whole 2048-byte packs.
    double Elapsed = double(GetTickCount64() - Start) / 1000.0;
    size_t Due = Elapsed >= Seconds ? Stream.size() : size_t(Stream.size() * (Elapsed / Seconds)) / 2048 * 2048;
    if (Due > Done) {
      if (KavoWriteMovieData(Window, Stream.data() + Done, DWORD(Due - Done), 0, &Written, Tape) != 0)
        break;
      Done = Due;
    }
    if (GetTickCount64() - LastReport >= 1000) {
      report("written %llu", Done);
      LastReport = GetTickCount64();
    }
    Sleep(40);
  }
  report("closing %llu", GetTickCount64());
  Result = KavoCloseTapeWithNotice(Window, Tape);
  report("closed %llu %llu", Result, GetTickCount64());
  return Result ? 1 : 0;
}

int main(int argc, char **argv) {
  if (argc != 5)
    return 2;
  Report = std::fopen(argv[4], "a");
  if (!Report)
    return 3;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "CapsourceChaseWriter";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, Class.lpszClassName, "chase writer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (DWORD Result = KavoDBInitialize(Window, 1)) {
    report("initialize %llu", Result);
    return 5;
  }
  std::vector<BYTE> Stream = readWhole(argv[2]);
  int Code = 6;
  if (!Stream.empty())
    Code = record(Window, DWORD(std::strtoul(argv[1], nullptr, 10)), Stream, std::atof(argv[3]));
  KavoDBClose(Window);
  DestroyWindow(Window);
  std::fclose(Report);
  return Code;
}
