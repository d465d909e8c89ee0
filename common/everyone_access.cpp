#include "common/everyone_access.h"

EveryoneAccess::EveryoneAccess(DWORD Rights) {
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  if (!AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &Everyone))
    return;
  // The list header (8 bytes), one entry's header and mask (8 bytes) and
  // the identifier, with a word to spare.
  Acl.assign(GetLengthSid(Everyone) + 20, 0);
  PACL List = reinterpret_cast<PACL>(Acl.data());
  if (!InitializeAcl(List, DWORD(Acl.size()), ACL_REVISION) ||
      !AddAccessAllowedAce(List, ACL_REVISION, Rights, Everyone) ||
      !InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&Descriptor, TRUE, List, FALSE))
    return;
  Attributes.nLength = sizeof(Attributes);
  Attributes.lpSecurityDescriptor = &Descriptor;
  Attributes.bInheritHandle = FALSE;
  Ready = true;
}

EveryoneAccess::~EveryoneAccess() {
  if (Everyone)
    FreeSid(Everyone);
}
