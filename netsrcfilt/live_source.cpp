/*
 * Receives a live stream over TCP on its own thread and serves it to the splitter from a ring
 * buffer. Open prepares the ring, the timeline and the socket, then starts the thread; Close stops
 * the thread before it takes the socket and ring away. During the connect phase reads are answered
 * with synthetic data built from the chosen type's headers, and after it through the timeline,
 * whose waits end on a hold, a close, a cancel or the data wait.
 */
#include "netsrcfilt/live_source.h"

#include "netsrcfilt/source_name.h"
#include "netsrcfilt/source_waits.h"
#include "netsrcfilt/synthetic_stream.h"
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstring>

namespace netsrc {

namespace {
struct LiveType {
  PackHeader First;
  uint8_t Sequence[7];
  bool Mpeg1;
  uint32_t RingRate; // bit/s of an MPEG-2 ring
};
// Types 1, 2 and 4; any other takes type 2's header with a 720 x 480 picture.
constexpr LiveType Mpeg1Type = {{0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91, 0x00, 0x00},
                                {0x2D, 0x01, 0xE0, 0x24, 0x08, 0xF5, 0xE3},
                                true,
                                0};
constexpr LiveType Mpeg2Type = {{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8},
                                {0x1E, 0x01, 0xE0, 0x24, 0x08, 0xF5, 0xE3},
                                false,
                                4000000};
constexpr LiveType Mpeg2FastType = {
    {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x38, 0x83, 0xF8},
    {0x2D, 0x01, 0xE0, 0x24, 0x12, 0x9A, 0xA3},
    false,
    8000000};
constexpr LiveType OtherType = {Mpeg2Type.First, {0x2D, 0x01, 0xE0, 0x24, 0x08, 0xF5, 0xE3}, false, 4000000};
} // namespace

LiveSocketSource::LiveSocketSource()
    : m_Timeline(m_Ring, [this](const std::function<bool()> &Ready, DWORD Step) { return waitFor(Ready, Step); }) {
  SetStreamType(0);
}

void LiveSocketSource::SetStreamType(LONG Type) {
  const LiveType &T = Type == 1 ? Mpeg1Type : Type == 2 ? Mpeg2Type : Type == 4 ? Mpeg2FastType : OtherType;
  m_First = T.First;
  m_Copy = defaultSequenceCopy();
  // Only the first seven bytes are replaced; the rest keep the zeros of the default copy.
  std::memcpy(m_Copy.data(), T.Sequence, sizeof(T.Sequence));
  m_Mpeg1 = T.Mpeg1;
  m_Mux = muxRate(m_First);
  m_RingMpeg2 = !T.Mpeg1;
  m_RingRate = T.RingRate;
}

int LiveSocketSource::Open(const char *Name) {
  Close();
  // The port must be digits only, 1 to 65535: anything else is refused.
  const auto Parsed = parseLiveName(Name ? Name : "");
  if (!Parsed)
    return 1;
  if (m_Ring.Init(RingBytes) != RingBytes)
    return 1;
  // A flag left set by BeginClose would make every unmet wait fail at once.
  m_bClosing = false;
  m_Ring.SetStreamKind(m_RingMpeg2, m_RingRate);
  m_Ring.SetNotifyWindow(m_Window);
  m_Timeline.Reset();
  m_LastAsked = 0;
  sockaddr_in Address;
  if (!m_Socket.Create(SOCK_STREAM) || !CSocketHelper::MakeAddress(Parsed->Host.c_str(), Parsed->Port, &Address) ||
      !m_Socket.Connect(Address)) {
    Close();
    return 1;
  }
  // Set before the thread starts, or its loop could end at once.
  m_bRun = true;
  m_Thread = std::thread([this] { receiveLoop(); });
  return 0;
}

void LiveSocketSource::receiveLoop() {
  std::unique_ptr<uint8_t[]> Bytes(new uint8_t[32767]);
  while (m_bRun.load()) {
    int Got = 0;
    {
      std::lock_guard<std::mutex> Guard(m_WriteLock);
      // The space asked for exceeds the largest receive by one byte.
      if (!m_Hold && m_Ring.HasSpace(32768)) {
        Got = m_Socket.Receive(Bytes.get(), 32767, 10);
        if (Got > 0)
          m_Ring.Write(Got, Bytes.get());
      }
    }
    // A stream that flows is taken as fast as it comes; only a quiet or
    // held one, or a full ring, waits.
    if (Got == 0)
      Sleep(10);
  }
}

bool LiveSocketSource::waitFor(const std::function<bool()> &Ready, DWORD Step) {
  // Only a cancel made after this point ends the wait, as the count is compared with its value
  // here.
  const uint32_t Cancel = m_Cancel.load();
  const DWORD Start = GetTickCount();
  while (!Ready()) {
    // Unsigned subtraction carries the wait over a wrap of the tick count: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    if (m_Hold || !m_bRun || m_bClosing || m_Cancel.load() != Cancel || GetTickCount() - Start >= sourceWaits().DataMs)
      return false;
    Sleep(Step);
  }
  return true;
}

int LiveSocketSource::SetPosition(int64_t P) {
  if (!m_bRun)
    return 1;
  m_LastAsked = P;
  if (m_ConnectPhase)
    return 0;
  return m_Timeline.SetPosition(P);
}

int LiveSocketSource::Read(BYTE *Buffer, DWORD Length, BOOL, DWORD *Actual) {
  *Actual = 0;
  if (!m_bRun)
    return 1;
  if (m_Hold) {
    // The pause slows a caller that retries at once during a hold.
    Sleep(20);
    return 1;
  }
  if (m_ConnectPhase) {
    const int64_t Total = assumedLength(m_First);
    const std::span<uint8_t> Destination(Buffer, Length);
    const StreamParams Params = streamParams(m_Copy);
    // A read does not move m_LastAsked. With a mux rate of 10000 the total is 23400000000, so
    // 32768 bytes asked at 23399967232 end the stream and get the tail.
    if (m_LastAsked + int64_t(Length) == Total)
      buildTail(m_First, Params, Destination, Total);
    else
      buildWhole(m_First, Params, m_LastAsked, Destination);
    *Actual = Length;
    return 0;
  }
  uint32_t Got = 0;
  const int Result = m_Timeline.Read(Buffer, Length, &Got);
  *Actual = Got;
  return Result;
}

int64_t LiveSocketSource::Size() {
  // No connection, no stream: nothing for the splitter to take.
  if (!m_bRun)
    return 0;
  const int64_t Total = assumedLength(m_First);
  return m_Mpeg1 ? Total / int64_t(Mpeg1PresentedSector) * int64_t(Mpeg1SectorBytes) : Total;
}

// The mux rate counts units of 50 bytes a second: position 1000000 at rate 10000 is 20000 / 10000,
// or 2 seconds.
bool LiveSocketSource::GetLiveClock(LONGLONG *Bytes, double *Seconds) {
  int64_t Position = 0;
  if (!m_bRun || !m_Timeline.TakeClock(&Position))
    return false;
  *Bytes = Position;
  *Seconds = m_Mux != 0 ? double(Position / 50) / double(m_Mux) : 0.0;
  return true;
}

void LiveSocketSource::GetLiveBuffered(LONGLONG *Bytes, double *Seconds) {
  if (!m_bRun)
    return;
  *Bytes = m_Ring.Buffered();
  *Seconds = m_Mux != 0 ? double(*Bytes) * 0.02 / double(m_Mux) : 0.0;
}

void LiveSocketSource::Close() {
  // The thread uses the socket and the ring, so it is told to end and joined before either goes.
  // The joinable test lets Close run before any Open and more than once.
  m_bRun = false;
  ++m_Cancel;
  if (m_Thread.joinable())
    m_Thread.join();
  m_Socket.Close();
  std::lock_guard<std::mutex> Guard(m_WriteLock);
  m_Ring.Free();
}

} // namespace netsrc
