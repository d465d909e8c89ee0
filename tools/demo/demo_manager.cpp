/*
 * Makes one timer recording from start to finish through the resident manager and judges it by the
 * tape it leaves. The manager is started as a program of its own and found by its window, and the
 * reservation is written to the database through libraries loaded by name. From then on the two
 * sides meet only in the registry status, which is polled, and in messages posted to the manager's
 * window. Times are kept as whole seconds since 1970 in UTC and turned into local time only for
 * the database and for printing.
 */
#include "tools/demo/demo_manager.h"

#include "tools/demo/demo_recording.h"
#include "tools/demo/library_exports.h"
#include "tools/setup/resident.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace tavisk::demo {

namespace {

constexpr UINT WmStopRecording = 1782; // the manager's stop message
constexpr UINT WmCloseManager = 1785;
// The seconds from 1601, where FILETIME starts, to 1970, in FILETIME's units of 100 ns.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

int64_t nowSeconds() {
  FILETIME Ft;
  GetSystemTimeAsFileTime(&Ft);
  return (int64_t((uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime) - EpochDifference) / 10000000LL;
}

SYSTEMTIME localOf(int64_t Seconds) {
  const int64_t V = Seconds * 10000000LL + EpochDifference;
  // FILETIME's low half comes first in the braces.
  FILETIME Utc{DWORD(uint64_t(V) & 0xFFFFFFFFu), DWORD(uint64_t(V) >> 32)}, Local;
  FileTimeToLocalFileTime(&Utc, &Local);
  SYSTEMTIME T;
  FileTimeToSystemTime(&Local, &T);
  return T;
}

// Seconds are dropped, so a time passed here should be a whole minute: 20:15:40 would become
// 20:15.
KavoDateParts partsOf(int64_t Seconds) {
  const SYSTEMTIME T = localOf(Seconds);
  return KavoDateParts{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), 0, 0};
}

std::string clockText(int64_t Seconds) {
  const SYSTEMTIME T = localOf(Seconds);
  char Text[24];  // wide enough for any WORD values, which the compiler cannot rule out
  std::snprintf(Text, sizeof Text, "%02u:%02u:%02u", T.wHour, T.wMinute, T.wSecond);
  return Text;
}

// "Recording Status" as every program reads it.
DWORD recordingStatus() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Capgraph", 0, KEY_READ, &Key) !=
      ERROR_SUCCESS)
    return 0;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG R = RegQueryValueEx(Key, "Recording Status", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  // A missing key, a missing value or one of another type reads as 0, which callers take as idle.
  return R == ERROR_SUCCESS && Type == REG_DWORD ? Value : 0;
}

const char *stateName(DWORD Status) {
  switch (Status) {
  case 0:
    return "idle";
  case 0x100:
    return "a reservation starts soon";
  case 0x110:
    return "the reservation is starting";
  case 0x111:
    return "recording the reservation";
  case 1:
    return "recording for the viewer";
  default:
    return "other";
  }
}

// The condition never holds, so the pump runs for the whole of Ms.
void serveFor(DWORD Ms) { tavisk::testing::pumpUntil(Ms, [] { return false; }); }

// The path is quoted so that a folder with spaces stays one argument, and the line is a
// std::string because CreateProcess needs a buffer it may write to. With Out given, the process
// handle passes to the caller, who must close it; without it, both handles are closed here and the
// program runs on.
bool runProgram(const std::string &Path, const std::string &Arguments, PROCESS_INFORMATION *Out) {
  std::string Line = "\"" + Path + "\"" + (Arguments.empty() ? "" : " " + Arguments);
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  if (!CreateProcess(Path.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P))
    return false;
  CloseHandle(P.hThread);
  if (Out)
    *Out = P;
  else
    CloseHandle(P.hProcess);
  return true;
}

LRESULT CALLBACK clientProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, M, Wp, Lp); }

} // namespace

bool recordByManager(const tavisk::setup::Installation &Where, bool Full) {
  std::string Error;
  if (!tavisk::setup::registerResidentPrograms(Where, &Error)) {
    std::fprintf(stderr, "tavisk-demo: %s\n", Error.c_str());
    return false;
  }
  std::printf("Timer recording\n");
  PROCESS_INFORMATION Manager{};
  if (!runProgram(Where.ProgramFolder + "\\schedmgr", "", &Manager)) {
    std::fprintf(stderr, "tavisk-demo: the timer recording manager does not start (error %u)\n", GetLastError());
    return false;
  }
  HWND Rostrel = nullptr;
  // The window is looked up by title alone, and the condition stores the handle it finds, so
  // Rostrel stays null only when the 20 s run out.
  tavisk::testing::pumpUntil(20000, [&] { return (Rostrel = FindWindow(nullptr, "Rostrel")) != nullptr; });
  if (!Rostrel) {
    std::fprintf(stderr, "tavisk-demo: the timer recording manager did not come up\n");
    // Without a window there is nothing to post the close message to, so the process is ended
    // directly.
    TerminateProcess(Manager.hProcess, 1);
    CloseHandle(Manager.hProcess);
    return false;
  }
  std::printf("  the manager runs (it started the network server)\n");
  // Where a display is present, the server's window shows there while the
  // reservation runs, as a second start of the server shows it to a user;
  // the server's exit at the end closes it.
  GetSystemMetrics(SM_CXSCREEN); // the screen is the display's when there is one
  if (tavisk::ui::displayAttached()) {
    PROCESS_INFORMATION Again{};
    if (runProgram(Where.ProgramFolder + "\\tvserver", "", &Again)) {
      WaitForSingleObject(Again.hProcess, 10000);
      CloseHandle(Again.hProcess);
      std::printf("  the server's window shows on the display\n");
    }
  }

  // The database calls take a window as their client. This one has no visible style and only
  // default handling.
  WNDCLASS Class{};
  Class.lpfnWndProc = clientProc;
  Class.lpszClassName = "TaviskDemoClient";
  RegisterClass(&Class);
  HWND Client = CreateWindowEx(0, Class.lpszClassName, "tavisk-demo", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
  // Loaded by name after the set-up, as the demo's other steps do.
  HMODULE Qualtab = LoadLibrary("qualtab.dll"), Chandb = LoadLibrary("chandb.dll"),
          Vaultdb = LoadLibrary("vaultdb.dll");
  if (!Qualtab || !Chandb || !Vaultdb) {
    std::fprintf(stderr, "tavisk-demo: the suite's libraries do not load\n");
    PostMessage(Rostrel, WmCloseManager, 0, 0);
    WaitForSingleObject(Manager.hProcess, 30000);
    CloseHandle(Manager.hProcess);
    return false;
  }
  auto DBInitialize = EXPORT_OF(Vaultdb, KavoDBInitialize);
  auto DBClose = EXPORT_OF(Vaultdb, KavoDBClose);
  auto CreateTape = EXPORT_OF(Vaultdb, KavoCreateTape);
  auto SetTapeSource = EXPORT_OF(Vaultdb, KavoSetTapeSource);
  auto CreateReserve = EXPORT_OF(Vaultdb, KavoCreateReserve);
  auto GetTapeInfoLight = EXPORT_OF(Vaultdb, KavoGetTapeInfoLight);
  auto FreeTape = EXPORT_OF(Vaultdb, KavoFreeTape);
  uint16_t Channel = 0;
  // Each step runs only if the one before it succeeded; the property is on the window before the
  // database is given it.
  bool Ok = Client && SetProp(Client, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1)) &&
            DBInitialize(Client, KAVO_CLIENT_EXPLORER) == 0 &&
            EXPORT_OF(Chandb, CHANDB_CHANDBtoKavo)(DemoChannel, 0, &Channel) == 0;
  DWORD Tape = 0, Reservation = 0;
  // The database keeps whole minutes: the first whole minute at least 20 s away.
  const int64_t Start = (nowSeconds() + 20 + 59) / 60 * 60, End = Start + 180;
  // The tape comes first because its number goes into both the source and the reservation. Start
  // and End are whole minutes, so partsOf loses nothing.
  if (Ok)
    Ok = CreateTape(Client, &Tape, "Demo timer recording", 1, "tavisk-demo", 0,
                    DWORD(EXPORT_OF(Qualtab, QualtabGetDefaultTapeQuality)())) == 0 &&
         SetTapeSource(Client, Tape, Channel, "demo") == 0 &&
         CreateReserve(Client, &Reservation, partsOf(Start), partsOf(End), Tape, 0, 0, Channel, "demo", 1) == 0;
  if (!Ok) {
    std::fprintf(stderr, "tavisk-demo: the reservation could not be made\n");
  } else {
    std::printf("  reserved channel %u from %s to %s (now %s)\n", Channel, clockText(Start).c_str(),
                clockText(End).c_str(), clockText(nowSeconds()).c_str());
    // Not one of the states stateName knows, so the first poll prints a line even when the status
    // is 0.
    DWORD Shown = ~0u;
    int64_t RecordingSince = 0;
    // Start is 20 to 79 s ahead: at second 1000 it is 1020, at 1001 it is 1080. A short run
    // therefore gives up after about 139 s at most, a full one after about 319 s.
    const int64_t GiveUp = (Full ? End : Start) + 60;
    for (bool Done = false; !Done && nowSeconds() < GiveUp;) {
      serveFor(200);
      const DWORD Status = recordingStatus();
      if (Status != Shown) {
        std::printf("  %s  %s\n", clockText(nowSeconds()).c_str(), stateName(Status));
        std::fflush(stdout);
        // Shown still holds the previous status here, so this must come before it is updated. Idle
        // counts as the end only straight after recording; the idle time before the reservation
        // does not.
        if (Shown == 0x111 && Status == 0)
          Done = true;
        Shown = Status;
        if (Status == 0x111)
          RecordingSince = nowSeconds();
      }
      // RecordingSince is 0 until recording is seen and again once the stop is posted, so the
      // message goes out once. The loop then goes on until the status falls back to idle.
      if (!Full && RecordingSince && nowSeconds() >= RecordingSince + 10) {
        std::printf("  %s  asking the manager to stop (message %u)\n", clockText(nowSeconds()).c_str(),
                    WmStopRecording);
        PostMessage(Rostrel, WmStopRecording, 0, 0);
        RecordingSince = 0;
      }
    }
    // The result rests on the tape, not on how the loop ended: running into GiveUp is no failure
    // in itself. Info is read before FreeTape gives it back to the library.
    TapeInfo *Info = nullptr;
    if (GetTapeInfoLight(Client, Tape, &Info) == 0 && Info) {
      std::printf("  tape %u \"%s\": %u ms, status %u\n", Tape, Info->Name ? Info->Name : "", Info->Length,
                  Info->Status);
      Ok = Info->Status == 0 && Info->Length > 0;
      FreeTape(Client, Info);
    } else {
      Ok = false;
    }
  }
  // The database is closed while its client window still exists and before FreeLibrary, since
  // DBClose points into vaultdb.
  if (Client) {
    DBClose(Client);
    DestroyWindow(Client);
  }
  FreeLibrary(Vaultdb);
  FreeLibrary(Chandb);
  FreeLibrary(Qualtab);
  // The demo ends what it started.
  PostMessage(Rostrel, WmCloseManager, 0, 0);
  // The manager gets 30 s to close by itself before it is ended by force.
  if (WaitForSingleObject(Manager.hProcess, 30000) != WAIT_OBJECT_0)
    TerminateProcess(Manager.hProcess, 1);
  CloseHandle(Manager.hProcess);
  // The manager started the server, so there is no handle to it here; another start with -exit
  // asks it to end.
  PROCESS_INFORMATION Exit{};
  if (runProgram(Where.ProgramFolder + "\\tvserver", "-exit", &Exit)) {
    WaitForSingleObject(Exit.hProcess, 20000);
    CloseHandle(Exit.hProcess);
  }
  return Ok;
}

} // namespace tavisk::demo
