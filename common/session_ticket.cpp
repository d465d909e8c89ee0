#include "common/session_ticket.h"

#include <vector>

namespace {

// An "everyone may do everything with this mutex" descriptor, so that
// programs of every user in every session can open the ticket. Owns the
// identifier and the access list the descriptor points to.
class EveryoneDescriptor {
public:
  EveryoneDescriptor() {
    SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
    if (!AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &Everyone))
      return;
    // The list header (8 bytes), one entry's header and mask (8 bytes) and
    // the identifier, with a word to spare.
    Acl.assign(GetLengthSid(Everyone) + 20, 0);
    PACL List = reinterpret_cast<PACL>(Acl.data());
    if (!InitializeAcl(List, DWORD(Acl.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(List, ACL_REVISION, MUTEX_ALL_ACCESS, Everyone) ||
        !InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&Descriptor, TRUE, List, FALSE))
      return;
    Attributes.nLength = sizeof(Attributes);
    Attributes.lpSecurityDescriptor = &Descriptor;
    Attributes.bInheritHandle = FALSE;
    Ready = true;
  }
  ~EveryoneDescriptor() {
    if (Everyone)
      FreeSid(Everyone);
  }
  EveryoneDescriptor(const EveryoneDescriptor &) = delete;
  EveryoneDescriptor &operator=(const EveryoneDescriptor &) = delete;

  bool ready() const { return Ready; }
  LPSECURITY_ATTRIBUTES attributes() { return &Attributes; }

private:
  PSID Everyone = nullptr;
  std::vector<unsigned char> Acl;
  SECURITY_DESCRIPTOR Descriptor{};
  SECURITY_ATTRIBUTES Attributes{};
  bool Ready = false;
};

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
  EveryoneDescriptor Security;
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
