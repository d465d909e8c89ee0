#include "common/session_ticket.h"

#include "common/everyone_access.h"

namespace {

// Creates (or opens) the named mutex, not owned; *Existed tells whether
// another holder had made it first.
HANDLE createTicketMutex(LPSECURITY_ATTRIBUTES Attributes, const char *Name, bool *Existed) {
  HANDLE Mutex = CreateMutex(Attributes, FALSE, Name);
  *Existed = Mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  return Mutex;
}

} // namespace

// Every platform this suite runs on keeps named objects per machine, so the
// ticket is always taken (there is no older system that would skip it).
CSrvTicket::CSrvTicket() {
  // Programs of every user in every session must be able to open the ticket.
  EveryoneAccess Security(MUTEX_ALL_ACCESS);
  if (!Security.ready())
    return;
  bool LocalExisted = false;
  bool GlobalExisted = false;
  m_hLocal = createTicketMutex(Security.attributes(), LocalName, &LocalExisted);
  m_hGlobal = createTicketMutex(Security.attributes(), GlobalName, &GlobalExisted);
  m_bGranted = decide(m_hLocal != nullptr, LocalExisted, m_hGlobal != nullptr, GlobalExisted);
  if (!m_bGranted)
    release();
}

CSrvTicket::~CSrvTicket() { release(); }

void CSrvTicket::release() {
  if (m_hGlobal)
    CloseHandle(m_hGlobal);
  if (m_hLocal)
    CloseHandle(m_hLocal);
  m_hGlobal = nullptr;
  m_hLocal = nullptr;
}
