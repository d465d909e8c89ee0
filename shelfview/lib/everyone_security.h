// CEveryoneSecurity: the security attributes of the files and folders the
// explorer writes for copies, imports and exports, which every user of the
// computer must be able to use (the suite's programs run under different
// accounts and share one library). With an access mask the descriptor's
// list grants that access to everyone; with mask 0 it has a null list,
// which grants everyone everything. On a system without access control
// there are no attributes and the defaults apply. One object serves any
// number of files in a row.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/kernel/os_version.h"

namespace shelfview {

class CEveryoneSecurity {
public:
  // The mask the explorer asks for every file and folder it creates.
  static constexpr DWORD AllFileAccess = 0x1F01FF;

  explicit CEveryoneSecurity(DWORD AccessMask);
  ~CEveryoneSecurity();
  CEveryoneSecurity(const CEveryoneSecurity &) = delete;
  CEveryoneSecurity &operator=(const CEveryoneSecurity &) = delete;

  // Null unless the descriptor was built.
  PSECURITY_DESCRIPTOR GetSecurityDescriptor();
  // The same attributes each time, with the inherit flag given.
  LPSECURITY_ATTRIBUTES GetSecurityAttributes(BOOL Inherit);
  bool Failed() const { return m_bFailed; }

private:
  bool Usable() const;

  PACL m_pAcl = nullptr;        // zero-initialised heap memory, owned
  PSID m_pEveryone = nullptr;   // owned
  SECURITY_ATTRIBUTES m_Attributes{};
  OSVERSIONINFO m_Version{};
  SECURITY_DESCRIPTOR m_Descriptor{};
  bool m_bFailed = false;
};

} // namespace shelfview
