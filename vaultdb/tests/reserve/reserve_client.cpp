// One reservation command in a client process of its own, for the
// multi-process tests:
//   reserve_client REPORTFILE COMMAND [ARGUMENTS]
// It makes a message-only window with the client property, registers it as
// a reservation wizard, runs the command, appends one line to REPORTFILE (a
// host path), closes its registration and ends. Times are seconds from now.
//   init                        -> "init RESULT"
//   tape NAME                   -> "tape RESULT ID" (a new movie tape, quality 1, default cabinet)
//   create TAPE START LENGTH    -> "create RESULT ID"
//   get ID                      -> "get RESULT TAPE FOLDER RECORD LENGTH STARTMARGIN ENDMARGIN AVAILABLE"
//   set ID START LENGTH         -> "set RESULT"
//   margin ID START END         -> "margin RESULT"
//   delete ID                   -> "delete RESULT"
//   walk                        -> "walk RESULT ID ID ..."
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static DWORD arg(char **argv, int At) { return DWORD(std::strtoul(argv[At], nullptr, 10)); }

static KavoDateParts dateFromNow(long Seconds) {
  FILETIME Now, Local;
  GetSystemTimeAsFileTime(&Now);
  ULARGE_INTEGER Value;
  Value.LowPart = Now.dwLowDateTime;
  Value.HighPart = Now.dwHighDateTime;
  // Whole seconds, so a date made from it turns back into the same time.
  Value.QuadPart = Value.QuadPart / 10000000 * 10000000 + uint64_t(int64_t(Seconds) * 10000000);
  Now.dwLowDateTime = Value.LowPart;
  Now.dwHighDateTime = Value.HighPart;
  SYSTEMTIME Fields;
  FileTimeToLocalFileTime(&Now, &Local);
  FileTimeToSystemTime(&Local, &Fields);
  return {Fields.wYear, uint8_t(Fields.wMonth), uint8_t(Fields.wDay), uint8_t(Fields.wHour),
          uint8_t(Fields.wMinute), uint8_t(Fields.wSecond), 0};
}

static std::string run(HWND Window, int argc, char **argv) {
  std::string Command = argv[2];
  char Line[256];
  if (Command == "init")
    return "init 0";
  if (Command == "tape" && argc >= 4) {
    DWORD ID = 0;
    DWORD Result = KavoCreateTape(Window, &ID, argv[3], 1, "reserve_client", 0, 1);
    std::snprintf(Line, sizeof Line, "tape %lu %lu", (unsigned long)Result, (unsigned long)ID);
    return Line;
  }
  if (Command == "create" && argc >= 6) {
    DWORD ID = 0;
    long Start = std::atol(argv[4]), Length = std::atol(argv[5]);
    DWORD Result = KavoCreateReserve(Window, &ID, dateFromNow(Start), dateFromNow(Start + Length), arg(argv, 3), 0,
                                     0, 3, "Evening news", 0);
    std::snprintf(Line, sizeof Line, "create %lu %lu", (unsigned long)Result, (unsigned long)ID);
    return Line;
  }
  if (Command == "get" && argc >= 4) {
    ReserveInfo *Info = nullptr;
    DWORD Result = KavoGetReserveInfo(Window, arg(argv, 3), &Info);
    if (Result || !Info)
      return "get " + std::to_string(Result);
    FILETIME A, B;
    SYSTEMTIME SA = {Info->StartDate.Year, Info->StartDate.Month, 0, Info->StartDate.Day, Info->StartDate.Hour,
                     Info->StartDate.Minute, Info->StartDate.Second, 0};
    SYSTEMTIME SB = {Info->EndDate.Year, Info->EndDate.Month, 0, Info->EndDate.Day, Info->EndDate.Hour,
                     Info->EndDate.Minute, Info->EndDate.Second, 0};
    SystemTimeToFileTime(&SA, &A);
    SystemTimeToFileTime(&SB, &B);
    uint64_t Length = ((uint64_t(B.dwHighDateTime) << 32 | B.dwLowDateTime) -
                       (uint64_t(A.dwHighDateTime) << 32 | A.dwLowDateTime)) / 10000000;
    std::snprintf(Line, sizeof Line, "get 0 %lu %lu %lu %llu %u %u %lu", (unsigned long)Info->TapeID,
                  (unsigned long)Info->FolderID, (unsigned long)Info->RecordNumber, (unsigned long long)Length,
                  unsigned(Info->StartMargin), unsigned(Info->EndMargin), (unsigned long)Info->IsAvailable);
    KavoFreeReserve(Window, Info);
    return Line;
  }
  if (Command == "set" && argc >= 6) {
    long Start = std::atol(argv[4]), Length = std::atol(argv[5]);
    DWORD Result = KavoSetReserveInfo(Window, arg(argv, 3), dateFromNow(Start), dateFromNow(Start + Length), 0, 0,
                                      1, 0);
    return "set " + std::to_string(Result);
  }
  if (Command == "margin" && argc >= 6)
    return "margin " + std::to_string(KavoSetReserveMargin(Window, arg(argv, 3), arg(argv, 4), arg(argv, 5)));
  if (Command == "delete" && argc >= 4)
    return "delete " + std::to_string(KavoDeleteReserve(Window, arg(argv, 3), 0));
  if (Command == "walk") {
    DWORD ID = 0;
    DWORD Result = KavoFirstReserve(Window, &ID, nullptr);
    std::string Text = "walk " + std::to_string(Result);
    while (Result == 0 && ID != 0) {
      Text += " " + std::to_string(ID);
      Result = KavoNextReserve(Window, &ID, ID);
    }
    return Text;
  }
  return "unknown";
}

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  FILE *Report = std::fopen(argv[1], "a");
  if (!Report)
    return 3;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "VaultdbReserveClient";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "VaultdbReserveClient", "reserve", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD Result = KavoDBInitialize(Window, KAVO_CLIENT_RESERVE_WIZARD);
  std::string Line = Result ? "setup " + std::to_string(Result) : run(Window, argc, argv);
  std::fprintf(Report, "%s\n", Line.c_str());
  std::fclose(Report);
  if (Result == 0)
    KavoDBClose(Window);
  DestroyWindow(Window);
  return 0;
}
