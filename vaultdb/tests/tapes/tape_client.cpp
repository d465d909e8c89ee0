// A database client in a process of its own for the recording tests:
//   vaultdb_tape_client create REPORTFILE
//   vaultdb_tape_client write TAPEID BYTES REPORTFILE
//   vaultdb_tape_client read TAPEID BYTES REPORTFILE
// "create" makes a movie tape in the default cabinet ("created ID RESULT").
// "write" records BYTES of pattern movie data in 64 KiB pieces, about 25 a
// second, with the index header first and one index record each half
// second, and closes ("opened RESULT", "closing TICKS", "closed RESULT
// MOVIEBYTES INDEXBYTES"). "read" opens the tape for reading as soon as it
// can and follows it until BYTES arrived or 60 s passed, checking every byte
// ("opened RESULT", "first TICKS" when the first bytes arrived, "read COUNT
// MISMATCHES", "closed RESULT"). TICKS are the platform's tick count.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static FILE *Report = nullptr;

static void report(const char *Format, unsigned long long A, unsigned long long B = 0,
                   unsigned long long C = 0) {
  std::fprintf(Report, Format, A, B, C);
  std::fputc('\n', Report);
  std::fflush(Report);
}

static uint8_t patternByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }

static constexpr uint64_t Piece = 65536;

static int create(HWND Window) {
  DWORD Id = 0;
  DWORD Result = KavoCreateTape(Window, &Id, "recorded by a test", 1, "tape_client", 0, 1);
  report("created %llu %llu", Id, Result);
  return Result ? 1 : 0;
}

static int write(HWND Window, DWORD TapeID, uint64_t Bytes) {
  TapeInfo *Tape = nullptr;
  DWORD Result = KavoOpenTapeWithNotice(Window, &Tape, TapeID, 1);
  report("opened %llu", Result);
  if (Result)
    return 1;
  ULONGLONG Written = 0;
  std::vector<BYTE> Header(328, 0x48);
  Header[68] = 0; // no UID yet: the close writes the tape's
  KavoWriteIndexInfoData(Window, Header.data(), DWORD(Header.size()), 0, &Written, Tape);
  std::vector<BYTE> IndexRecord(7220, 0x49);
  std::vector<BYTE> Buffer(Piece);
  uint64_t Done = 0;
  ULONGLONG LastIndex = GetTickCount64();
  while (Done < Bytes) {
    uint64_t Count = Bytes - Done < Piece ? Bytes - Done : Piece;
    for (uint64_t I = 0; I < Count; ++I)
      Buffer[I] = patternByte(Done + I);
    if (KavoWriteMovieData(Window, Buffer.data(), DWORD(Count), 0, &Written, Tape) != 0 || Written != Count)
      break;
    Done += Count;
    if (GetTickCount64() - LastIndex >= 500) {
      KavoWriteIndexInfoData(Window, IndexRecord.data(), DWORD(IndexRecord.size()), 0, &Written, Tape);
      LastIndex = GetTickCount64();
    }
    Sleep(40);
  }
  report("closing %llu", GetTickCount64());
  unsigned long long MovieBytes = Tape->MovieBytes, IndexBytes = Tape->IndexBytes;
  Result = KavoCloseTapeWithNotice(Window, Tape);
  report("closed %llu %llu %llu", Result, MovieBytes, IndexBytes);
  return Result ? 1 : 0;
}

static int read(HWND Window, DWORD TapeID, uint64_t Bytes) {
  TapeInfo *Tape = nullptr;
  DWORD Result = 0;
  ULONGLONG Start = GetTickCount64();
  // Until the writer opened it, the new tape has nothing to read (1012).
  while ((Result = KavoOpenTape(Window, &Tape, TapeID, 0)) != 0 && GetTickCount64() - Start < 20000)
    Sleep(50);
  report("opened %llu", Result);
  if (Result)
    return 1;
  std::vector<BYTE> Buffer(Piece);
  uint64_t Total = 0, Mismatches = 0;
  bool First = true;
  while (Total < Bytes && GetTickCount64() - Start < 60000) {
    ULONGLONG Got = 0;
    KavoReadMovieData(Window, Buffer.data(), DWORD(Piece), 0, &Got, Tape);
    if (Got && First) {
      report("first %llu", GetTickCount64());
      First = false;
    }
    for (uint64_t I = 0; I < Got; ++I)
      Mismatches += Buffer[I] != patternByte(Total + I);
    Total += Got;
    if (Got == 0)
      Sleep(100);
  }
  report("read %llu %llu", Total, Mismatches);
  report("closed %llu", KavoCloseTape(Window, Tape));
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  Report = std::fopen(argv[argc - 1], "a");
  if (!Report)
    return 3;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "VaultdbTapeClient";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "VaultdbTapeClient", "tape client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD Result = KavoDBInitialize(Window, 1);
  if (Result) {
    report("initialize %llu", Result);
    return 5;
  }
  int Code = 2;
  if (std::strcmp(argv[1], "create") == 0)
    Code = create(Window);
  else if (std::strcmp(argv[1], "write") == 0 && argc == 5)
    Code = write(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10));
  else if (std::strcmp(argv[1], "read") == 0 && argc == 5)
    Code = read(Window, DWORD(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10));
  KavoDBClose(Window);
  DestroyWindow(Window);
  std::fclose(Report);
  return Code;
}
