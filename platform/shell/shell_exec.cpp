#include "platform/shell/shell_exec.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/shell/internal/records.h"
#include "platform/user/display.h"

#include <cctype>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char **environ;

namespace tavisk::shell {

static std::string textOr(LPCSTR Text) { return Text ? Text : ""; }

// "scheme:..." with a scheme of two letters or more (one letter is a drive).
static bool isAddress(const std::string &File) {
  size_t Colon = File.find(':');
  if (Colon == std::string::npos || Colon < 2)
    return false;
  for (size_t I = 0; I < Colon; ++I)
    if (!std::isalnum(static_cast<unsigned char>(File[I])) && File[I] != '+' && File[I] != '-' &&
        File[I] != '.')
      return false;
  return true;
}

static bool isOpenVerb(const std::string &Verb) {
  return Verb.empty() || strcasecmp(Verb.c_str(), "open") == 0;
}

// Starts the host's opener with the target as its only argument: argv, not
// a command line, so nothing in the name is ever interpreted.
static void handToHostOpener(const std::string &Target) {
  const char *Argv[] = {"xdg-open", Target.c_str(), nullptr};
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, "xdg-open", nullptr, nullptr, const_cast<char *const *>(Argv),
                   environ) != 0)
    return;
  // The opener returns once it has passed the target on; reap it so no
  // zombie stays behind.
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
}

static int execute(const ExecuteRecord &R) {
  recordExecute(R);
  if (R.File.empty())
    return SE_ERR_FNF;
  const bool Address = isAddress(R.File);
  std::string HostTarget = R.File;
  if (!Address) {
    DWORD Attributes = GetFileAttributes(R.File.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
      return SE_ERR_FNF;
    std::optional<std::string> Host = kernel::hostPathFromSuitePath(R.File);
    if (!Host)
      return SE_ERR_FNF;
    HostTarget = *Host;
  }
  if (isOpenVerb(R.Verb) && ui::displayAttached())
    handToHostOpener(HostTarget);
  return 42; // any value above 32 means success
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" {

HINSTANCE ShellExecute(HWND Owner, LPCSTR Verb, LPCSTR File, LPCSTR Parameters, LPCSTR Directory,
                       int Show) {
  ExecuteRecord R{Owner, textOr(Verb), textOr(File), textOr(Parameters), textOr(Directory), Show};
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(execute(R)));
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO Info) {
  if (!Info || Info->cbSize != sizeof(SHELLEXECUTEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ExecuteRecord R{Info->hwnd,           textOr(Info->lpVerb),      textOr(Info->lpFile),
                  textOr(Info->lpParameters), textOr(Info->lpDirectory), Info->nShow};
  const int Result = execute(R);
  Info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(Result));
  Info->hProcess = nullptr; // nothing of ours runs that the caller could wait for
  if (Result <= 32) {
    SetLastError(static_cast<DWORD>(Result));
    return FALSE;
  }
  return TRUE;
}

} // extern "C"
