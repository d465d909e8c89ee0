/*
 * Ties a capsule object to the tape database through one client window. The window is created on
 * first need and registered as a database-access client or, if that is refused, as an explorer
 * client. Public calls hold the object's mutex while they work, and GetDbLastError hands out the
 * last failure code and clears it.
 */
#include "dbaccess/capsule_server.h"

#include "dbaccess/client_window.h"
#include "dbaccess/module_state.h"
#include "vaultdb/vaultdb.h"

namespace dbaccess {

CQvxserviceRtn::CQvxserviceRtn() : Window(new CQvxserviceRtnWnd) {}

CQvxserviceRtn::~CQvxserviceRtn() {
  Lock Hold(Mutex);
  if (Window->exists()) {
    HWND Client = window();
    for (const auto &[Handle, Tape] : Handles.all()) {
      // The ID is saved because the record is given up by the close, and the delete comes after
      // it.
      DWORD TapeID = Tape->ID;
      KavoCloseTapeWithNotice(Client, Tape);
      // A writable capsule that was never finished is thrown away.
      if (isWriteHandle(Handle))
        KavoDeleteTape(Client, TapeID, 1);
    }
    KavoDBClose(Client);
  }
  Handles.clear();
  // The window goes last, since the database calls above need its handle.
  Window->destroyFromAnyThread();
}

HWND CQvxserviceRtn::window() const { return Window->GetSafeHwnd(); }

bool CQvxserviceRtn::ensureClientWindow() {
  if (Window->exists())
    return true;
  if (!Window->createClientWindow())
    return false;
  if (KavoDBInitialize(window(), KAVO_CLIENT_DB_ACCESS) == 0) {
    setModuleClientType(KAVO_CLIENT_DB_ACCESS);
    return true;
  }
  DWORD Result = KavoDBInitialize(window(), KAVO_CLIENT_EXPLORER);
  if (Result == 0) {
    setModuleClientType(KAVO_CLIENT_EXPLORER);
    return true;
  }
  // The window stays: later calls go on with it, and the database refuses
  // them with its client-window codes.
  LastError = Result;
  return false;
}

HRESULT CQvxserviceRtn::SetRecStartMessage(LONG hWnd, LONG message, LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = 0;
  if (!ensureClientWindow())
    return S_FALSE;
  // Going through ULONG stops sign extension: 0x80000001 stays that value in a 64-bit handle.
  Window->setTarget(reinterpret_cast<HWND>(uintptr_t(ULONG(hWnd))), UINT(message));
  *pResult = 1;
  return S_OK;
}

HRESULT CQvxserviceRtn::GetDbLastError(LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = LONG(LastError);
  LastError = 0;
  return S_OK;
}

HRESULT CQvxserviceRtn::IsNotice(LONG *pResult) {
  if (!pResult)
    return E_POINTER;
  Lock Hold(Mutex);
  *pResult = Window->noticesEnabled() ? 1 : 0;
  return S_OK;
}

} // namespace dbaccess
