// The security calls build their structures faithfully enough for the
// suite's size arithmetic and enforce nothing (see security.h).
#include "platform/kernel/security.h"

#include "platform/kernel/internal/root_modes.h"

#include "platform/kernel/errors.h"

#include <cstdlib>
#include <cstring>

namespace {
// The layout of a SID: revision, count, authority, then the sub-authorities.
struct SidHeader {
  // Byte-sized fields and a byte array leave no padding, so the header is 8 bytes and the
  // sub-authorities start right behind it.
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY Authority;
};
} // namespace

// One sub-authority gives 12 bytes, eight give 40.
static DWORD sidLength(BYTE Count) { return static_cast<DWORD>(sizeof(SidHeader) + 4u * Count); }

extern "C" {

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY Authority, BYTE Count, DWORD Sub0,
                              DWORD Sub1, DWORD Sub2, DWORD Sub3, DWORD Sub4, DWORD Sub5,
                              DWORD Sub6, DWORD Sub7, PSID *Sid) {
  // The limit of 8 also keeps the copy from Subs below inside its array.
  if (!Authority || !Sid || Count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Must stay a C allocation, as FreeSid releases it with free.
  auto *Bytes = static_cast<unsigned char *>(std::calloc(1, sidLength(Count)));
  if (!Bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  SidHeader Header{1, Count, *Authority};
  std::memcpy(Bytes, &Header, sizeof Header);
  const DWORD Subs[8] = {Sub0, Sub1, Sub2, Sub3, Sub4, Sub5, Sub6, Sub7};
  std::memcpy(Bytes + sizeof Header, Subs, 4u * Count);
  *Sid = Bytes;
  return TRUE;
}

// Returns null, so a caller can clear its pointer in the same statement; a null Sid is accepted.
PVOID FreeSid(PSID Sid) {
  std::free(Sid);
  return nullptr;
}

DWORD GetLengthSid(PSID Sid) {
  if (!Sid)
    return 0;
  return sidLength(static_cast<const SidHeader *>(Sid)->SubAuthorityCount);
}

BOOL InitializeAcl(PACL Acl, DWORD Length, DWORD Revision) {
  // AclSize is a WORD, so a length above 0xFFFF would be cut when stored.
  if (!Acl || Length < sizeof(ACL) || Length > 0xFFFF) {
    SetLastError(!Acl ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Clears the header only; the rest of the caller's buffer keeps its bytes.
  std::memset(Acl, 0, sizeof(ACL));
  Acl->AclRevision = static_cast<BYTE>(Revision);
  Acl->AclSize = static_cast<WORD>(Length);
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL Acl, DWORD, DWORD, PSID Sid) {
  if (!Acl || !Sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The entry is only counted: no ACE is written behind the header, so AceCount must not be used
  // to walk entries.
  ++Acl->AceCount;
  return TRUE;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR Descriptor, DWORD Revision) {
  if (!Descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(Descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
  Descriptor->Revision = static_cast<BYTE>(Revision);
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR Descriptor, BOOL DaclPresent, PACL Dacl, BOOL) {
  if (!Descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stores the pointer, not a copy: the ACL must outlive the descriptor.
  Descriptor->Dacl = DaclPresent ? Dacl : nullptr;
  // The bit tells a DACL that is present but null from none at all, as Dacl is null in both cases.
  if (DaclPresent)
    Descriptor->Control |= tavisk::kernel::DaclPresentBit;
  else
    Descriptor->Control &= WORD(~tavisk::kernel::DaclPresentBit);
  return TRUE;
}
}
