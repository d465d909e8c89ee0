/*
 * Hands out token handles, maps privilege names to fixed LUIDs and accepts privilege changes
 * without applying them. A caller opens a token, looks up a name and passes both to
 * AdjustTokenPrivileges, which checks only that the handle is a token. The LUIDs follow from the
 * order of the name table, so inserting or reordering names changes them.
 */
#include "platform/kernel/token.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/object.h"
#include "platform/kernel/process.h"

#include <cstring>
#include <strings.h>

namespace {

// Carries no data; its type alone lets lookupHandleAs tell a token from other handles.
class TokenObject : public tavisk::kernel::KernelObject {
public:
  const char *typeName() const override { return "Token"; }
};

// The privileges programs of the suite name; the LUID is the index plus 2.
constexpr const char *Privileges[] = {
    "SeCreateTokenPrivilege", "SeAssignPrimaryTokenPrivilege", "SeLockMemoryPrivilege",
    "SeIncreaseQuotaPrivilege", "SeMachineAccountPrivilege", "SeTcbPrivilege", "SeSecurityPrivilege",
    "SeTakeOwnershipPrivilege", "SeLoadDriverPrivilege", "SeSystemProfilePrivilege", "SeSystemtimePrivilege",
    "SeProfileSingleProcessPrivilege", "SeIncreaseBasePriorityPrivilege", "SeCreatePagefilePrivilege",
    "SeCreatePermanentPrivilege", "SeBackupPrivilege", "SeRestorePrivilege", "SeShutdownPrivilege",
    "SeDebugPrivilege", "SeAuditPrivilege", "SeSystemEnvironmentPrivilege", "SeChangeNotifyPrivilege",
    "SeRemoteShutdownPrivilege"};

} // namespace

extern "C" {

BOOL OpenProcessToken(HANDLE Process, DWORD, PHANDLE Token) {
  if (!Token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Process != GetCurrentProcess() && !tavisk::kernel::lookupHandle(Process))
    return FALSE;
  *Token = tavisk::kernel::insertHandle(std::make_shared<TokenObject>());
  return TRUE;
}

BOOL LookupPrivilegeValue(LPCSTR, LPCSTR Name, PLUID Luid) {
  if (!Name || !Luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Case is ignored. SeShutdownPrivilege is at index 17 and so gets LUID 19.
  for (size_t I = 0; I < std::size(Privileges); ++I)
    if (::strcasecmp(Name, Privileges[I]) == 0) {
      Luid->LowPart = static_cast<DWORD>(I + 2);
      Luid->HighPart = 0;
      return TRUE;
    }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE Token, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES Previous,
                           PDWORD ReturnLength) {
  if (!tavisk::kernel::lookupHandleAs<TokenObject>(Token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An empty list tells the caller that there is nothing to restore later, and the reported length
  // covers just the count.
  if (Previous)
    Previous->PrivilegeCount = 0;
  if (ReturnLength)
    *ReturnLength = sizeof(DWORD);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

} // extern "C"
