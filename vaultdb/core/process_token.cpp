#include "vaultdb/core/process_token.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/platform.h"

#include <cstdio>
#include <future>
#include <mutex>

namespace vaultdb {

namespace {

struct TokenStart {
  std::string Name;
  HANDLE Ready = nullptr; // set by the holder thread once it tried
  bool Held = false;
};

DWORD WINAPI holdToken(LPVOID Argument) {
  auto *Start = static_cast<TokenStart *>(Argument);
  CKavoSecurityAttributes Everyone(KavoMutexAccessMask);
  HANDLE Mutex = CreateMutex(Everyone.Get(), TRUE, Start->Name.c_str());
  Start->Held = Mutex != nullptr;
  SetEvent(Start->Ready);
  if (!Mutex)
    return 0;
  // Holds the mutex until the process ends. The wait is not the platform's:
  // a test may take the machine root away under a thread that never ends.
  std::promise<void> Never;
  Never.get_future().wait();
  return 0;
}

std::string makeToken() {
  LARGE_INTEGER Counter{};
  QueryPerformanceCounter(&Counter);
  char Name[96];
  std::snprintf(Name, sizeof Name, "Global\\VAULTDBWriter%lu-%llx", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(Counter.QuadPart) ^ GetTickCount64());
  static TokenStart Start; // the holder thread reads it for the process's life
  Start.Name = Name;
  Start.Ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!Start.Ready)
    return std::string();
  HANDLE Thread = CreateThread(nullptr, 0, holdToken, &Start, 0, nullptr);
  if (!Thread)
    return std::string();
  CloseHandle(Thread);
  // The token counts only once it is held.
  if (WaitForSingleObject(Start.Ready, INFINITE) != WAIT_OBJECT_0 || !Start.Held)
    return std::string();
  return Start.Name;
}

} // namespace

const std::string &processToken() {
  static std::once_flag Once;
  static std::string Token;
  std::call_once(Once, [] { Token = makeToken(); });
  return Token;
}

Liveness tokenLiveness(const std::string &Token) {
  if (Token.empty())
    return Liveness::Alive;
  if (Token == processToken())
    return Liveness::Alive;
  HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, Token.c_str());
  if (!Mutex)
    return Liveness::Gone;
  DWORD Wait = WaitForSingleObject(Mutex, 0);
  if (Wait == WAIT_OBJECT_0 || Wait == WAIT_ABANDONED)
    ReleaseMutex(Mutex);
  CloseHandle(Mutex);
  return Wait == WAIT_TIMEOUT ? Liveness::Alive : Liveness::Gone;
}

} // namespace vaultdb
