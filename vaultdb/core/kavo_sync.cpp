/*
 * Wraps kernel handles, mapped views and a security descriptor so that each is released exactly
 * once. The Create methods first close what the object already holds, so an object can be reused.
 * CKavoSingleLock adds a flag over any sync object, which lets explicit Unlock calls and its
 * destructor coexist.
 */
#include "vaultdb/core/kavo_sync.h"

#include <cstdlib>

void CKavoHandle::CloseHandleIfOpen() {
  // Attach stores its argument unchecked, so INVALID_HANDLE_VALUE can turn up here as well as
  // null.
  if (m_hHandle != nullptr && m_hHandle != INVALID_HANDLE_VALUE)
    CloseHandle(m_hHandle);
  m_hHandle = nullptr;
}

bool CKavoMutex::Create(BOOL InitialOwner, LPCSTR Name, LPSECURITY_ATTRIBUTES Attributes) {
  Close();
  m_hHandle = CreateMutex(Attributes, InitialOwner, Name);
  // An existing name still yields a valid handle; only the last error tells the cases apart, so it
  // must be read before any other platform call.
  m_bExisted = m_hHandle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  return m_hHandle != nullptr;
}

void CKavoMutex::Close() {
  CloseHandleIfOpen();
  m_bExisted = false;
}

BOOL CKavoMutex::Lock(DWORD Timeout) {
  if (!m_hHandle)
    return 0;
  DWORD Result = WaitForSingleObject(m_hHandle, Timeout);
  return Result == WAIT_OBJECT_0 || Result == WAIT_ABANDONED;
}

BOOL CKavoMutex::Unlock() {
  if (!m_hHandle)
    return FALSE;
  return ReleaseMutex(m_hHandle);
}

CKavoSingleLock::CKavoSingleLock(CKavoSyncObject *Object, DWORD Timeout, BOOL *Result) : m_pObject(Object) {
  BOOL Locked = Lock(Timeout);
  if (Result)
    *Result = Locked;
}

BOOL CKavoSingleLock::Lock(DWORD Timeout) {
  // A repeated Lock takes nothing more, so the single Unlock still balances it even on a recursive
  // object.
  if (m_bLocked)
    return TRUE;
  if (!m_pObject)
    return FALSE;
  m_bLocked = m_pObject->Lock(Timeout) != 0;
  return m_bLocked;
}

BOOL CKavoSingleLock::Unlock() {
  if (!m_bLocked)
    return TRUE;
  // Cleared before the release, so the destructor won't release a second time, whatever Unlock
  // returns.
  m_bLocked = false;
  return m_pObject->Unlock();
}

bool CKavoEvent::Create(LPSECURITY_ATTRIBUTES Attributes, BOOL ManualReset, BOOL InitialState, LPCSTR Name) {
  CloseHandleIfOpen();
  m_hHandle = CreateEvent(Attributes, ManualReset, InitialState, Name);
  return m_hHandle != nullptr;
}

BOOL CKavoEvent::Set() { return m_hHandle ? SetEvent(m_hHandle) : FALSE; }

BOOL CKavoEvent::Reset() { return m_hHandle ? ResetEvent(m_hHandle) : FALSE; }

DWORD CKavoEvent::Wait(DWORD Timeout) { return m_hHandle ? WaitForSingleObject(m_hHandle, Timeout) : WAIT_FAILED; }

bool CKavoFile::Create(LPCSTR Path, DWORD Access, DWORD Share, LPSECURITY_ATTRIBUTES Attributes,
                       DWORD Disposition, DWORD FlagsAndAttributes) {
  CloseHandleIfOpen();
  HANDLE Handle = CreateFile(Path, Access, Share, Attributes, Disposition, FlagsAndAttributes, nullptr);
  // CreateFile reports failure with INVALID_HANDLE_VALUE, not null; keeping it out of m_hHandle
  // lets null alone mean empty.
  if (Handle == INVALID_HANDLE_VALUE)
    return false;
  m_hHandle = Handle;
  return true;
}

void CKavoFile::Attach(HANDLE Handle) {
  CloseHandleIfOpen();
  m_hHandle = Handle;
}

bool CKavoFileMapping::Create(HANDLE File, LPSECURITY_ATTRIBUTES Attributes, DWORD Protect, DWORD SizeHigh,
                              DWORD SizeLow, LPCSTR Name) {
  CloseHandleIfOpen();
  m_hHandle = CreateFileMapping(File, Attributes, Protect, SizeHigh, SizeLow, Name);
  // As with the mutex, the last error has to be read straight after the create call.
  m_bExisted = m_hHandle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  return m_hHandle != nullptr;
}

void *CKavoFileView::Map(HANDLE Mapping, DWORD Access, DWORD OffsetHigh, DWORD OffsetLow, SIZE_T Size) {
  Unmap();
  m_pView = MapViewOfFile(Mapping, Access, OffsetHigh, OffsetLow, Size);
  return m_pView;
}

void CKavoFileView::Unmap() {
  if (m_pView)
    UnmapViewOfFile(m_pView);
  m_pView = nullptr;
}

CKavoSecurityAttributes::CKavoSecurityAttributes(DWORD AccessMask) {
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  if (!AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &m_pEveryone))
    return;
  // ACCESS_ALLOWED_ACE already includes the first DWORD of the SID, so that is subtracted once.
  // For the one-part world SID: 8 + 12 - 4 + 12 = 28 bytes.
  DWORD AclSize = DWORD(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(m_pEveryone));
  m_pAcl = static_cast<PACL>(std::calloc(1, AclSize));
  // Any failing step leaves m_bValid false, so Get returns null, while the destructor still frees
  // whatever was allocated.
  if (!m_pAcl || !InitializeAcl(m_pAcl, AclSize, ACL_REVISION) ||
      !AddAccessAllowedAce(m_pAcl, ACL_REVISION, AccessMask, m_pEveryone) ||
      !InitializeSecurityDescriptor(&m_Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&m_Descriptor, TRUE, m_pAcl, FALSE))
    return;
  m_Attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
  // The attributes point to the descriptor, and that to m_pAcl, without copying; this object must
  // outlive every create call that uses Get.
  m_Attributes.lpSecurityDescriptor = &m_Descriptor;
  m_Attributes.bInheritHandle = FALSE;
  m_bValid = true;
}

CKavoSecurityAttributes::~CKavoSecurityAttributes() {
  std::free(m_pAcl);
  if (m_pEveryone)
    FreeSid(m_pEveryone);
}
