// Thin owners of the platform's synchronisation objects. Each holds one
// handle or object and closes it in its destructor; none can be copied.
//
// Lock order used throughout the library: a named table mutex is taken before
// an in-process critical section, never the other way round, so a thread
// that waits for another process never holds up the threads of its own
// process that only need the in-memory lists.
#pragma once

#include "vaultdb/core/platform.h"


// The handle every wrapper holds; GetHandle returns it.
class CKavoHandle {
public:
  CKavoHandle() = default;
  CKavoHandle(const CKavoHandle &) = delete;
  CKavoHandle &operator=(const CKavoHandle &) = delete;
  virtual ~CKavoHandle() { CloseHandleIfOpen(); }

  HANDLE GetHandle() const { return m_hHandle; }

protected:
  // Closes a handle that is neither 0 nor INVALID_HANDLE_VALUE.
  void CloseHandleIfOpen();
  HANDLE m_hHandle = nullptr;
};

// Something a CKavoSingleLock can take: a named mutex or an in-process
// critical section.
class CKavoSyncObject {
public:
  virtual ~CKavoSyncObject() = default;
  // TRUE when taken within Timeout milliseconds.
  virtual BOOL Lock(DWORD Timeout) = 0;
  virtual BOOL Unlock() = 0;
};

// An in-process critical section (recursive, so a thread may enter it again
// inside itself).
class CKavoCriticalSection {
public:
  CKavoCriticalSection() { InitializeCriticalSection(&m_Section); }
  ~CKavoCriticalSection() { DeleteCriticalSection(&m_Section); }
  CKavoCriticalSection(const CKavoCriticalSection &) = delete;
  CKavoCriticalSection &operator=(const CKavoCriticalSection &) = delete;
  void Lock() { EnterCriticalSection(&m_Section); }
  void Unlock() { LeaveCriticalSection(&m_Section); }

private:
  CRITICAL_SECTION m_Section;
};

// Enters a critical section for its own lifetime; nothing when given none.
class CKavoCriticalSectionLock {
public:
  explicit CKavoCriticalSectionLock(CKavoCriticalSection *Section) : m_pSection(Section) {
    if (m_pSection)
      m_pSection->Lock();
  }
  ~CKavoCriticalSectionLock() {
    if (m_pSection)
      m_pSection->Unlock();
  }
  CKavoCriticalSectionLock(const CKavoCriticalSectionLock &) = delete;
  CKavoCriticalSectionLock &operator=(const CKavoCriticalSectionLock &) = delete;

private:
  CKavoCriticalSection *m_pSection;
};

// A critical section seen as a sync object; a critical section has no
// time-out, so Lock always succeeds.
class CKavoSyncLock : public CKavoSyncObject {
public:
  BOOL Lock(DWORD) override {
    m_Section.Lock();
    return TRUE;
  }
  BOOL Unlock() override {
    m_Section.Unlock();
    return TRUE;
  }
  CKavoCriticalSection &Section() { return m_Section; }

private:
  CKavoCriticalSection m_Section;
};

// "Everyone: full access" for the objects, files and folders that processes
// of every logged-on user share: a descriptor whose access list grants Mask
// to the world identifier. Get() is null when it could not be built.
class CKavoSecurityAttributes {
public:
  explicit CKavoSecurityAttributes(DWORD AccessMask);
  ~CKavoSecurityAttributes();
  CKavoSecurityAttributes(const CKavoSecurityAttributes &) = delete;
  CKavoSecurityAttributes &operator=(const CKavoSecurityAttributes &) = delete;
  LPSECURITY_ATTRIBUTES Get() { return m_bValid ? &m_Attributes : nullptr; }
  bool IsValid() const { return m_bValid; }

private:
  PSID m_pEveryone = nullptr;
  PACL m_pAcl = nullptr;
  SECURITY_DESCRIPTOR m_Descriptor{};
  SECURITY_ATTRIBUTES m_Attributes{};
  bool m_bValid = false;
};

inline constexpr DWORD KavoMutexAccessMask = 0x1F0001;  // full mutex access
inline constexpr DWORD KavoFileAccessMask = 0x1F01FF;   // full file access

// A named (or unnamed) mutex shared by the processes of the machine.
class CKavoMutex : public CKavoSyncObject, public CKavoHandle {
public:
  CKavoMutex() = default;
  // Closes any mutex held, then creates or opens Name. False when the
  // platform refused; AlreadyExisted tells whether Name was there before.
  bool Create(BOOL InitialOwner, LPCSTR Name, LPSECURITY_ATTRIBUTES Attributes);
  void Close();
  bool IsCreated() const { return m_hHandle != nullptr; }
  bool AlreadyExisted() const { return m_bExisted; }

  // 0 when no mutex is held; TRUE when acquired. A wait that finds the mutex
  // abandoned by a thread that ended holding it has acquired it all the same:
  // refusing it would leave the mutex owned by this thread and locked for
  // everyone else for good.
  BOOL Lock(DWORD Timeout) override;
  BOOL Unlock() override;

private:
  bool m_bExisted = false;
};

// Takes a sync object for its lifetime.
class CKavoSingleLock {
public:
  // Locks at once; Result (if given) receives the lock's result.
  CKavoSingleLock(CKavoSyncObject *Object, DWORD Timeout, BOOL *Result);
  ~CKavoSingleLock() { Unlock(); }
  CKavoSingleLock(const CKavoSingleLock &) = delete;
  CKavoSingleLock &operator=(const CKavoSingleLock &) = delete;

  BOOL Lock(DWORD Timeout);   // only when not yet locked
  BOOL Unlock();              // only when locked
  bool IsLocked() const { return m_bLocked; }

private:
  CKavoSyncObject *m_pObject;
  bool m_bLocked = false;
};

// An event; construct empty and Create, or construct and create at once.
class CKavoEvent : public CKavoHandle {
public:
  CKavoEvent() = default;
  CKavoEvent(LPSECURITY_ATTRIBUTES Attributes, BOOL ManualReset, BOOL InitialState, LPCSTR Name) {
    Create(Attributes, ManualReset, InitialState, Name);
  }
  bool Create(LPSECURITY_ATTRIBUTES Attributes, BOOL ManualReset, BOOL InitialState, LPCSTR Name);
  BOOL Set();
  BOOL Reset();
  // The wait's result (WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_FAILED).
  DWORD Wait(DWORD Timeout);
  void Close() { CloseHandleIfOpen(); }
};

// A file handle.
class CKavoFile : public CKavoHandle {
public:
  // CreateFile with these arguments; false when it failed (the handle stays
  // empty, never INVALID_HANDLE_VALUE).
  bool Create(LPCSTR Path, DWORD Access, DWORD Share, LPSECURITY_ATTRIBUTES Attributes,
              DWORD Disposition, DWORD FlagsAndAttributes);
  void Close() { CloseHandleIfOpen(); }
  // Closes the old handle and keeps Handle.
  void Attach(HANDLE Handle);
  // Gives the handle up without closing it.
  HANDLE Detach() {
    HANDLE Handle = m_hHandle;
    m_hHandle = nullptr;
    return Handle;
  }
  bool IsHandle(HANDLE Value) const { return m_hHandle == Value; }
};

// A file mapping; closed like every other handle.
class CKavoFileMapping : public CKavoHandle {
public:
  // CreateFileMapping with these arguments; AlreadyExisted tells whether a
  // named mapping was there before.
  bool Create(HANDLE File, LPSECURITY_ATTRIBUTES Attributes, DWORD Protect, DWORD SizeHigh, DWORD SizeLow,
              LPCSTR Name);
  bool AlreadyExisted() const { return m_bExisted; }
  HANDLE Detach() {
    HANDLE Handle = m_hHandle;
    m_hHandle = nullptr;
    return Handle;
  }

private:
  bool m_bExisted = false;
};

// A mapped view of a file mapping; unmapped in the destructor.
class CKavoFileView {
public:
  CKavoFileView() = default;
  ~CKavoFileView() { Unmap(); }
  CKavoFileView(const CKavoFileView &) = delete;
  CKavoFileView &operator=(const CKavoFileView &) = delete;
  void *Map(HANDLE Mapping, DWORD Access, DWORD OffsetHigh, DWORD OffsetLow, SIZE_T Size);
  void Unmap();
  void *Get() const { return m_pView; }
  void *Detach() {
    void *View = m_pView;
    m_pView = nullptr;
    return View;
  }

private:
  void *m_pView = nullptr;
};
