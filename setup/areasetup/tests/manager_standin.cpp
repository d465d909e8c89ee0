// Stands in for the timer recording manager in the start-up tests, and
// records every command line it is started with in C:\manager.log.
//   /serve  runs as the manager: holds "Kvl_R" until asked to exit (30 s at most)
//   /exit   asks a running one to exit, as the manager does, and ends
//   (none)  a normal start: refused while "AREASETUP" exists
//   other   just recorded (the program a first set-up starts)
#include "platform/kernel/kernel.h"

#include <cstring>
#include <string>

static const char *const ExitEvent = "TaviskManagerStandinExit";

static void record(const std::string &Line) {
  HANDLE Log = CreateFile("C:\\manager.log", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Log == INVALID_HANDLE_VALUE)
    return;
  SetFilePointer(Log, 0, nullptr, FILE_END);
  std::string Text = Line + "\n";
  DWORD Written = 0;
  WriteFile(Log, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(Log);
}

// Opens rather than creates, so that looking never makes the object appear
// to the test that checks it is gone.
static bool present(const char *Name) {
  HANDLE M = OpenMutex(SYNCHRONIZE, FALSE, Name);
  if (M)
    CloseHandle(M);
  return M != nullptr;
}

int main(int Argc, char **Argv) {
  std::string Arg = Argc > 1 ? Argv[1] : "";
  if (Arg == "/serve") {
    HANDLE Quit = CreateEvent(nullptr, TRUE, FALSE, ExitEvent);
    HANDLE Manager = CreateMutex(nullptr, TRUE, "Kvl_R");
    record("serving");
    WaitForSingleObject(Quit, 30000);
    CloseHandle(Manager);
    CloseHandle(Quit);
    return 0;
  }
  record(GetCommandLine());
  if (Arg == "/exit") {
    if (HANDLE Quit = OpenEvent(EVENT_MODIFY_STATE, FALSE, ExitEvent)) {
      SetEvent(Quit);
      CloseHandle(Quit);
    }
    return 0;
  }
  if (Arg.empty())
    record(present("AREASETUP") ? "refused: AREASETUP exists" : "started");
  return 0;
}
