#include "netsrcfilt/source_switch.h"

CSourceSwitch::CSourceSwitch() = default;

CSourceSwitch::~CSourceSwitch() { Close(); }

netsrc::StreamSource *CSourceSwitch::active() {
  switch (m_Mode.load()) {
  case LocalFiles:
    return &m_Files;
  case ServerTape:
    return &m_ServerTape;
  case LocalCapsule:
    return &m_Capsule;
  case LiveSocket:
    return &m_Live;
  case BuiltInClip:
    return &m_Clip;
  default:
    return nullptr;
  }
}

netsrc::FileListSource *CSourceSwitch::FileSource() { return m_Mode == LocalFiles ? &m_Files : nullptr; }

netsrc::CapsuleSource *CSourceSwitch::CapsuleSource() { return m_Mode == LocalCapsule ? &m_Capsule : nullptr; }

netsrc::LiveSocketSource *CSourceSwitch::LiveSource() { return m_Mode == LiveSocket ? &m_Live : nullptr; }

netsrc::ServerTapeSource *CSourceSwitch::ServerTapeSource() {
  return m_Mode == ServerTape ? &m_ServerTape : nullptr;
}

int CSourceSwitch::Open(const char *Name) {
  CAutoLock Guard(&m_Lock);
  m_Name = Name;
  netsrc::StreamSource *Source = active();
  return Source ? Source->Open(m_Name.c_str()) : 1;
}

void CSourceSwitch::EndConnectPhase(int Flag) {
  if (netsrc::StreamSource *Source = active())
    Source->SetConnectPhase(Flag);
}

void CSourceSwitch::Close() {
  // A live read may wait for data under the lock: it ends first.
  m_Live.BeginClose();
  CAutoLock Guard(&m_Lock);
  if (netsrc::StreamSource *Source = active())
    Source->Close();
}

HRESULT CSourceSwitch::SetPointer(LONGLONG Position) {
  netsrc::StreamSource *Source = active();
  if (!Source)
    return S_FALSE;
  if (Source->SetPosition(Position) == 0)
    return S_OK;
  const HRESULT Failure = Source->Failure();
  return FAILED(Failure) ? Failure : S_FALSE;
}

HRESULT CSourceSwitch::Read(BYTE *Buffer, DWORD Length, BOOL Aligned, LPDWORD Read) {
  *Read = 0;
  if (Length == 0)
    return S_OK;
  netsrc::StreamSource *Source = active();
  if (!Source)
    return S_FALSE;
  const int Refused = Source->Read(Buffer, Length, Aligned, Read);
  if (Refused == 0 && *Read == Length)
    return S_OK;
  // Short: the end of what there is, or the source failed on the way.
  const HRESULT Failure = Source->Failure();
  return FAILED(Failure) ? Failure : S_FALSE;
}

bool CSourceSwitch::Held() {
  netsrc::StreamSource *Source = active();
  return Source && Source->Held();
}

bool CSourceSwitch::ServesAtOnce(LONGLONG Position, LONG Length) {
  netsrc::StreamSource *Source = active();
  // A held request waits for the hold to end, on the queue's thread.
  if (Source && Source->Held())
    return false;
  // An unknown mode refuses at once. Even a read of nothing sets the
  // position, which may wait.
  return !Source || (Length >= 0 && Source->ServesAtOnce(Position, DWORD(Length)));
}

LONGLONG CSourceSwitch::Size(LONGLONG *Available) {
  if (Available)
    *Available = 0;
  // The first size scans the source's headers, which moves its read
  // position: not while a request reads.
  CAutoLock Guard(&m_Lock);
  netsrc::StreamSource *Source = active();
  const LONGLONG Total = Source ? Source->Size() : 0;
  if (Available)
    *Available = Total;
  return Total;
}

void CSourceSwitch::PauseHook() {
  // The state first, so that a request waiting for data under the lock sees
  // a hold and lets go.
  m_ServerTape.SetFilterState(netsrc::FilterRunState::Paused);
  m_Live.SetPassMark(true);
  if (m_Mode != ServerTape)
    return;
  CAutoLock Guard(&m_Lock);
  m_ServerTape.PauseAction();
}
