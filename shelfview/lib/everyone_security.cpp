/*
 * The constructor does all the building, once, and the getters then hand out pointers into the
 * object itself. Those pointers, and the list the descriptor refers to, are valid only as long as
 * the object lives.
 */
#include "shelfview/lib/everyone_security.h"

#include <cstdlib>

namespace shelfview {

CEveryoneSecurity::CEveryoneSecurity(DWORD AccessMask) {
  // GetVersionEx needs the size filled in first. On another platform the constructor leaves with
  // m_bFailed false, yet Usable is still false.
  m_Version.dwOSVersionInfoSize = sizeof m_Version;
  if (!GetVersionEx(&m_Version) || m_Version.dwPlatformId != VER_PLATFORM_WIN32_NT)
    return;
  if (AccessMask == 0) {
    // A null list (present, not defaulted): full access for everyone, which
    // is not the same as an empty list (no access for anyone).
    m_bFailed = !InitializeSecurityDescriptor(&m_Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
                !SetSecurityDescriptorDacl(&m_Descriptor, TRUE, nullptr, FALSE);
    return;
  }
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  if (!AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &m_pEveryone)) {
    m_pEveryone = nullptr;
    m_bFailed = true;
    return;
  }
  // The list's header, one entry's header and mask, the identifier.
  const DWORD Length = GetLengthSid(m_pEveryone) + 20;
  // With the 12-byte identifier of Everyone, Length is 32.
  m_pAcl = static_cast<PACL>(std::calloc(1, Length));
  // The descriptor keeps a pointer to this list, not a copy, so the list is freed only in the
  // destructor.
  if (!m_pAcl || !InitializeAcl(m_pAcl, Length, ACL_REVISION) ||
      !AddAccessAllowedAce(m_pAcl, ACL_REVISION, AccessMask, m_pEveryone) ||
      !InitializeSecurityDescriptor(&m_Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&m_Descriptor, TRUE, m_pAcl, FALSE))
    m_bFailed = true;
}

CEveryoneSecurity::~CEveryoneSecurity() {
  if (m_pEveryone)
    FreeSid(m_pEveryone);
  if (m_pAcl)
    std::free(m_pAcl);
}

bool CEveryoneSecurity::Usable() const { return m_Version.dwPlatformId == VER_PLATFORM_WIN32_NT && !m_bFailed; }

PSECURITY_DESCRIPTOR CEveryoneSecurity::GetSecurityDescriptor() { return Usable() ? &m_Descriptor : nullptr; }

// Each call rewrites the one shared structure, so a new Inherit value also changes what an earlier
// pointer shows.
LPSECURITY_ATTRIBUTES CEveryoneSecurity::GetSecurityAttributes(BOOL Inherit) {
  if (!Usable())
    return nullptr;
  m_Attributes.nLength = sizeof m_Attributes;
  m_Attributes.lpSecurityDescriptor = &m_Descriptor;
  m_Attributes.bInheritHandle = Inherit;
  return &m_Attributes;
}

} // namespace shelfview
