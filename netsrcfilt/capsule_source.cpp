/*
 * Reads a numbered recording through a COM server, using a handle that Open obtains and Close
 * gives back. Callers work in presented positions, which SetPosition maps to stored ones when the
 * stream is scaled. Size reads the headers and keeps its answer until the next Open. During the
 * connect phase SetPosition only notes the position, and Read builds its bytes from the scanned
 * headers; afterwards both go to the server, whose own read position carries over between calls.
 */
#include "netsrcfilt/capsule_source.h"

#include "netsrcfilt/synthetic_stream.h"

#include <cctype>
#include <cstdlib>

namespace netsrc {

namespace {
constexpr int ScanPacks = 500;
} // namespace

// Close keeps the server pointer when it runs on a thread other than the one that started COM, so
// a reference may still be left to release here.
CapsuleSource::~CapsuleSource() {
  Close();
  if (m_pServer)
    m_pServer->Release();
}

int CapsuleSource::Open(const char *Name) {
  Close();
  m_PresentedLength = m_KnownLength = m_LastAsked = 0;
  m_Sectors = SectorScaling();
  m_Copy = defaultSequenceCopy();
  // The capsule number is the name's leading digits.
  uint32_t Tape = 0;
  // The bound is tested before each multiplication, so the largest result, 214748364 * 10 + 9 =
  // 2147483649, still fits 32 unsigned bits. A null name or one without leading digits gives 0.
  for (const char *C = Name ? Name : ""; std::isdigit(static_cast<unsigned char>(*C)) && Tape <= 0x7FFFFFFF / 10; ++C)
    Tape = Tape * 10 + uint32_t(*C - '0');
  if (FAILED(CoInitialize(nullptr)))
    return 1;
  // Noted before the later steps can fail, so that the next Close on this thread balances
  // CoInitialize even after a failed open.
  m_ComStarted = true;
  m_ComThread = GetCurrentThreadId();
  // Still set only when the Close above ran on another thread than the earlier open.
  if (m_pServer) {
    m_pServer->Release();
    m_pServer = nullptr;
  }
  IUnknown *Unknown = nullptr;
  if (FAILED(CoCreateInstance(CLSID_QvxserviceRtn, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void **>(&Unknown))))
    return 1;
  HRESULT Hr = OleRun(Unknown);
  if (SUCCEEDED(Hr))
    Hr = Unknown->QueryInterface(IID_IQvxserviceRtn, reinterpret_cast<void **>(&m_pServer));
  // The queried interface holds its own reference, so this one is dropped whether or not the query
  // succeeded.
  Unknown->Release();
  if (FAILED(Hr)) {
    m_pServer = nullptr;
    return 1;
  }
  LONG Result = 0;
  if (FAILED(m_pServer->OpenVideoCapsule(LONG(Tape), &m_Handle, &Result)) || Result == 0)
    return 1;
  m_Open = true;
  return 0;
}

bool CapsuleSource::seek(int64_t Stored) {
  LONG Result = 0;
  // The server takes the position as two 32-bit halves, low first: 5,000,000,000 (0x12A05F200)
  // goes as 0x2A05F200 and 1.
  return SUCCEEDED(m_pServer->SeekMovie(m_Handle, LONG(uint32_t(Stored)), LONG(uint64_t(Stored) >> 32), &Result)) &&
         Result != 0;
}

DWORD CapsuleSource::readMovie(uint8_t *Buffer, DWORD Length) {
  LONG Count = LONG(Length), Result = 0;
  if (FAILED(m_pServer->ReadMovie(m_Handle, reinterpret_cast<LONG *>(Buffer), &Count, &Result)) || Result == 0 ||
      Count < 0)
    return 0;
  return std::min(DWORD(Count), Length);
}

bool CapsuleSource::measure() {
  LONG Low = 0, High = 0, Result = 0;
  if (FAILED(m_pServer->GetMovieByte(m_Handle, &Low, &High, &Result)) || Result == 0)
    return false;
  // Low passes through uint32_t so that its top bit is not sign-extended over High: Low = -1 with
  // High = 0 gives 4294967295.
  m_KnownLength = int64_t(uint64_t(uint32_t(High)) << 32 | uint32_t(Low));
  return true;
}

bool CapsuleSource::scanHeaders() {
  if (!seek(0) || readMovie(m_First.data(), DWORD(m_First.size())) != m_First.size())
    return false;
  m_Scaled = kindOf(m_First) != PackKind::Mpeg2;
  m_Mux = muxRate(m_First);
  // A scaled stream keeps the default sequence values set by Open; only MPEG-2 packs are searched
  // for a sequence header.
  if (m_Scaled)
    return true;
  uint8_t Pack[Mpeg2PackBytes];
  for (int I = 0; I < ScanPacks; ++I) {
    if (!seek(int64_t(I) * int64_t(Mpeg2PackBytes)))
      return false;
    const DWORD Got = readMovie(Pack, DWORD(sizeof(Pack)));
    if (Got == 0)
      return false;
    if (findSequenceHeader(std::span<const uint8_t>(Pack, Got), PackKind::Mpeg2, &m_Copy))
      return true;
  }
  return false;
}

// Returns 1 on failure and leaves m_PresentedLength at 0, so a later call tries again. Scanning
// moves the server's read position.
int64_t CapsuleSource::Size() {
  if (!m_Open)
    return 1;
  if (m_PresentedLength != 0)
    return m_PresentedLength;
  if (!scanHeaders())
    return 1;
  if (m_Growing) {
    m_PresentedLength = assumedLength(m_First);
  } else {
    if (!measure())
      return 1;
    m_PresentedLength = m_Scaled ? SectorScaling::presentedLength(m_KnownLength) : m_KnownLength;
  }
  return m_PresentedLength;
}

int CapsuleSource::SetPosition(int64_t Position) {
  if (!m_Open)
    return 1;
  const int64_t P = m_Scaled ? m_Sectors.map(Position) : Position;
  m_LastAsked = Position;
  // A position equal to the length is in range. When growing, a position past the last known
  // length causes a new measurement before it is refused.
  if (P < 0 || P > m_KnownLength) {
    if (!m_Growing)
      return 0;
    if (!measure() || P < 0 || P > m_KnownLength)
      return 1;
  }
  if (m_ConnectPhase)
    return 0;
  return seek(P) ? 0 : 1;
}

int CapsuleSource::Read(BYTE *Buffer, DWORD Length, BOOL, DWORD *Actual) {
  *Actual = 0;
  if (!m_Open)
    return 1;
  // Size has to succeed first, since it fills the headers and the length used below. Testing
  // m_PresentedLength too tells the failure value 1 from a real length of 1.
  if (m_ConnectPhase) {
    if (Size() == 1 && m_PresentedLength == 0)
      return 1;
    const std::span<uint8_t> Destination(Buffer, Length);
    const StreamParams Params = streamParams(m_Copy);
    if (m_LastAsked + int64_t(Length) == m_KnownLength)
      buildTail(m_First, Params, Destination, m_PresentedLength);
    else
      buildWhole(m_First, Params, m_LastAsked, Destination);
    *Actual = Length;
    return 0;
  }
  LONG Count = LONG(Length), Result = 0;
  if (FAILED(m_pServer->ReadMovie(m_Handle, reinterpret_cast<LONG *>(Buffer), &Count, &Result)) || Result == 0)
    return 1;
  *Actual = DWORD(std::clamp<LONG>(Count, 0, LONG(Length)));
  return 0;
}

void CapsuleSource::GetLength(LONGLONG *Bytes, double *Seconds) {
  if (!m_Open || !measure())
    return;
  *Bytes = m_KnownLength;
  // The mux rate counts units of 50 bytes a second: 50,000,000 bytes at a rate of 10,000 last 100
  // seconds.
  const int64_t Shown = m_Scaled ? SectorScaling::presentedLength(m_KnownLength) : m_KnownLength;
  *Seconds = m_Mux != 0 ? double(Shown) / 50.0 / double(m_Mux) : 0.0;
}

void CapsuleSource::Close() {
  if (m_Open && m_pServer) {
    LONG Result = 0;
    m_pServer->CloseVideoCapsule(m_Handle, &Result);
  }
  m_Open = false;
  m_Handle = 0;
  // COM is ended where it was started; a close on another thread leaves it
  // to that thread's own count.
  if (m_ComStarted && GetCurrentThreadId() == m_ComThread) {
    // The interface must be released before CoUninitialize, which may unload the server behind it.
    if (m_pServer) {
      m_pServer->Release();
      m_pServer = nullptr;
    }
    CoUninitialize();
    m_ComStarted = false;
  }
}

} // namespace netsrc
