// Another manager process for the process tests.
//   schedmgr_peer log <count> <tag>   appends count log lines "<tag> <n> ..."
//   schedmgr_peer signals              exits 0 when the recording mutex and
//                                      both start events exist and are set
//   schedmgr_peer hold <mutex> <ms> <event>
//                                      owns the named mutex for ms
//                                      milliseconds; sets the named event
//                                      once it owns it
#include "schedmgr/log_file.h"

#include "platform/kernel/kernel.h"

#include <cstdlib>
#include <string>

namespace {

int writeLines(int Count, const std::string &Tag) {
  schedmgr::CLogFile::SetLogMode(1);
  schedmgr::CLogFile Log;
  // Long lines, so a torn append would show.
  const std::string Padding(300, Tag.empty() ? 'x' : Tag[0]);
  for (int N = 0; N < Count; ++N)
    Log.LogText(Tag + " " + std::to_string(N) + " " + Padding);
  return 0;
}

int checkSignals() {
  int Missing = 0;
  HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, "Global\\QvxRecording");
  if (!Mutex)
    Missing |= 1;
  else
    CloseHandle(Mutex);
  for (const char *Name : {"Global\\QvxEventStartRecordingMessage", "Global\\QvxEventStartRecordingWarning"}) {
    HANDLE Event = OpenEvent(SYNCHRONIZE, FALSE, Name);
    if (!Event || WaitForSingleObject(Event, 0) != WAIT_OBJECT_0)
      Missing |= 2;
    if (Event)
      CloseHandle(Event);
  }
  return Missing;
}

// Another process that keeps a database table busy.
int holdMutex(const char *Name, DWORD Milliseconds, const char *Ready) {
  HANDLE Mutex = CreateMutex(nullptr, FALSE, Name);
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, Ready);
  if (!Mutex || !Event || WaitForSingleObject(Mutex, 10000) != WAIT_OBJECT_0)
    return 1;
  SetEvent(Event);
  Sleep(Milliseconds);
  ReleaseMutex(Mutex);
  CloseHandle(Event);
  CloseHandle(Mutex);
  return 0;
}

} // namespace

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  const std::string Mode = Argc > 1 ? Argv[1] : "";
  if (Mode == "log" && Argc > 3)
    return writeLines(std::atoi(Argv[2]), Argv[3]);
  if (Mode == "signals")
    return checkSignals();
  if (Mode == "hold" && Argc > 4)
    return holdMutex(Argv[2], DWORD(std::atoi(Argv[3])), Argv[4]);
  return 64;
}
