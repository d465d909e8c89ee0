// Child program of the multi-process kernel-object tests. Each run does one
// thing to the objects of the inherited machine root, named on its command
// line, and reports through its exit code (or a file).
//
//   k1_objects hold-mutex NAME        own mutex NAME, set event NAME.ready, sleep
//   k1_objects hold NAME              open-or-create mutex NAME, set NAME.ready, sleep
//   k1_objects is-new NAME            exit 0 if CreateMutex made NAME, 1 if it existed
//   k1_objects wait-mutex NAME MS     exit with WaitForSingleObject's result & 0xFF
//   k1_objects set-event NAME         SetEvent on the existing event NAME
//   k1_objects release-sem NAME N     ReleaseSemaphore(NAME, N); exit 0 or 1
//   k1_objects write-map NAME TEXT    open mapping NAME, write TEXT at offset 0
//   k1_objects read-map NAME TEXT     exit 0 if mapping NAME starts with TEXT
//   k1_objects exit CODE              exit with CODE
//   k1_objects sleep                  sleep until killed
//   k1_objects hold-table FILE        take the root's object-table lock, create FILE, sleep
//   k1_objects echo-args FILE         write GetCommandLine, then argv, one per line
//   k1_objects echo-env FILE NAME     write the value of variable NAME, or "(unset)"
//   k1_objects write-time FILE MS     after MS ms, write the wall clock's FILETIME
#include "platform/kernel/kernel.h"
#include "platform/kernel/internal/shared_table.h"
#include "platform/kernel/mapping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static int sleepForever() {
  for (;;)
    ::pause();
}

static int holdMutex(const std::string &Name, bool Own) {
  HANDLE Mutex = CreateMutex(nullptr, Own ? TRUE : FALSE, Name.c_str());
  if (!Mutex)
    return 2;
  HANDLE Ready = CreateEvent(nullptr, TRUE, FALSE, (Name + ".ready").c_str());
  SetEvent(Ready);
  return sleepForever();
}

int main(int Argc, char **Argv) {
  if (Argc < 2)
    return 100;
  std::string Cmd = Argv[1];
  std::string Name = Argc > 2 ? Argv[2] : "";
  if (Cmd == "hold-mutex")
    return holdMutex(Name, true);
  if (Cmd == "hold")
    return holdMutex(Name, false);
  if (Cmd == "is-new") {
    HANDLE Mutex = CreateMutex(nullptr, FALSE, Name.c_str());
    if (!Mutex)
      return 2;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
  }
  if (Cmd == "wait-mutex" && Argc > 3) {
    HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, Name.c_str());
    if (!Mutex)
      return 99;
    return static_cast<int>(WaitForSingleObject(Mutex, static_cast<DWORD>(std::atoi(Argv[3]))) & 0xFF);
  }
  if (Cmd == "set-event") {
    HANDLE Event = OpenEvent(EVENT_MODIFY_STATE, FALSE, Name.c_str());
    return Event && SetEvent(Event) ? 0 : 1;
  }
  if (Cmd == "release-sem" && Argc > 3) {
    HANDLE Sem = OpenSemaphore(SEMAPHORE_MODIFY_STATE, FALSE, Name.c_str());
    return Sem && ReleaseSemaphore(Sem, std::atoi(Argv[3]), nullptr) ? 0 : 1;
  }
  if ((Cmd == "write-map" || Cmd == "read-map") && Argc > 3) {
    HANDLE Map = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, Name.c_str());
    if (!Map)
      return 2;
    auto *View = static_cast<char *>(MapViewOfFile(Map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!View)
      return 3;
    size_t Len = std::strlen(Argv[3]);
    if (Cmd == "write-map") {
      std::memcpy(View, Argv[3], Len);
      return 0;
    }
    return std::memcmp(View, Argv[3], Len) == 0 ? 0 : 1;
  }
  if (Cmd == "exit")
    return std::atoi(Name.c_str());
  if (Cmd == "hold-table") {
    tavisk::kernel::TableLock Lock;
    if (FILE *Flag = std::fopen(Name.c_str(), "w"))
      std::fclose(Flag);
    return sleepForever();
  }
  if (Cmd == "write-time" && Argc > 3) {
    Sleep(DWORD(std::atoi(Argv[3])));
    FILETIME Now;
    GetSystemTimeAsFileTime(&Now);
    FILE *Out = std::fopen(Argv[2], "w");
    if (!Out)
      return 2;
    std::fprintf(Out, "%llu\n", (static_cast<unsigned long long>(Now.dwHighDateTime) << 32) | Now.dwLowDateTime);
    std::fclose(Out);
    return 0;
  }
  if (Cmd == "sleep")
    return sleepForever();
  if (Cmd == "echo-env" && Argc > 3) {
    FILE *Out = std::fopen(Name.c_str(), "w");
    if (!Out)
      return 2;
    const char *Value = std::getenv(Argv[3]);
    std::fprintf(Out, "%s\n", Value ? Value : "(unset)");
    std::fclose(Out);
    return 0;
  }
  if (Cmd == "echo-args") {
    FILE *Out = std::fopen(Name.c_str(), "w");
    if (!Out)
      return 2;
    std::fprintf(Out, "%s\n", GetCommandLine());
    for (int I = 0; I < Argc; ++I)
      std::fprintf(Out, "%s\n", Argv[I]);
    char Cwd[4096];
    std::fprintf(Out, "%s\n", ::getcwd(Cwd, sizeof Cwd) ? Cwd : "?");
    std::fclose(Out);
    return 0;
  }
  return 100;
}
