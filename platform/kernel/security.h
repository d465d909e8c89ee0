// Security descriptors, as far as the suite builds them: it gives its named
// objects, files and folders an "everyone may do everything" descriptor. The
// machine root is one user's, so nothing here is enforced: the calls build
// and free the structures and succeed, and every call that takes security
// attributes ignores them.
#pragma once

#include "platform/kernel/types.h"

typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef PVOID PSID;

typedef struct _ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
} ACE_HEADER;

typedef struct _ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  DWORD Mask;
  DWORD SidStart;
} ACCESS_ALLOWED_ACE;

typedef struct _SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  WORD Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
} SECURITY_DESCRIPTOR, *PSECURITY_DESCRIPTOR;

#define SECURITY_WORLD_SID_AUTHORITY {0, 0, 0, 0, 0, 1}
#define SECURITY_NT_AUTHORITY {0, 0, 0, 0, 0, 5}
#define SECURITY_WORLD_RID 0x00000000u
#define ACL_REVISION 2
#define SECURITY_DESCRIPTOR_REVISION 1
#define SECURITY_DESCRIPTOR_MIN_LENGTH sizeof(SECURITY_DESCRIPTOR)

extern "C" {
TAVISK_PLATFORM_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY Authority,
                                                  BYTE SubAuthorityCount, DWORD Sub0, DWORD Sub1,
                                                  DWORD Sub2, DWORD Sub3, DWORD Sub4, DWORD Sub5,
                                                  DWORD Sub6, DWORD Sub7, PSID *Sid);
TAVISK_PLATFORM_API PVOID FreeSid(PSID Sid);
TAVISK_PLATFORM_API DWORD GetLengthSid(PSID Sid);
TAVISK_PLATFORM_API BOOL InitializeAcl(PACL Acl, DWORD Length, DWORD Revision);
TAVISK_PLATFORM_API BOOL AddAccessAllowedAce(PACL Acl, DWORD Revision, DWORD Mask, PSID Sid);
TAVISK_PLATFORM_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR Descriptor,
                                                      DWORD Revision);
TAVISK_PLATFORM_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR Descriptor,
                                                   BOOL DaclPresent, PACL Dacl,
                                                   BOOL DaclDefaulted);
}
