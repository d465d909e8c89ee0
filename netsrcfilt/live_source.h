// Source mode 4: a live MPEG program stream that a peer sends over a plain
// TCP connection. A receiving thread puts what arrives into the ring
// buffer; the source presents an assumed length of 13 hours and places the
// live data on the splitter's time line by its clock: the player asks for
// the live clock, seeks there, and the next position skips the ring to it.
#pragma once

#include "netsrcfilt/live_timeline.h"
#include "netsrcfilt/mpeg_headers.h"
#include "netsrcfilt/mpg_buf.h"
#include "netsrcfilt/socket_helper.h"
#include "netsrcfilt/stream_source.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace netsrc {

class LiveSocketSource final : public StreamSource {
public:
  static constexpr int32_t RingBytes = 3932160;

  LiveSocketSource();
  ~LiveSocketSource() override { Close(); }

  int Open(const char *Name) override;
  int SetPosition(int64_t Position) override;
  int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) override;
  int64_t Size() override;
  void Close() override;
  void SetConnectPhase(int InPhase) override { m_ConnectPhase = InPhase; }

  void SetHold(int On) { m_Hold = On; }
  // Before Load: the synthetic header, picture and ring kind of the type.
  void SetStreamType(LONG Type);
  // False when no clock came within the data wait (or the wait was ended).
  bool GetLiveClock(LONGLONG *Bytes, double *Seconds);
  void GetLiveBuffered(LONGLONG *Bytes, double *Seconds);
  void SetNotifyWindow(HWND Window) { m_Window = Window; }
  // The filter pauses (reads may cross a restart mark) or runs.
  void SetPassMark(bool On) { m_Ring.SetPassMark(On); }
  // Ends every wait now in progress (a flush): those calls fail.
  void CancelWaits() { ++m_Cancel; }
  // Before Close takes the source lock: a read waiting under that lock
  // gives up, and none waits again until the next Open.
  void BeginClose() {
    m_bClosing = true;
    ++m_Cancel;
  }

private:
  void receiveLoop();
  // Polls Ready every Step ms until it holds; false on hold, close, a
  // cancel, or after the data wait.
  bool waitFor(const std::function<bool()> &Ready, DWORD Step);

  CSocketHelper m_Socket;
  CMpgBuf m_Ring;
  LiveTimeline m_Timeline;
  std::mutex m_WriteLock;
  std::thread m_Thread;
  std::atomic<bool> m_bRun{false};
  std::atomic<bool> m_bClosing{false};
  std::atomic<int> m_Hold{0};
  std::atomic<uint32_t> m_Cancel{0};
  HWND m_Window = nullptr;
  int m_ConnectPhase = 1;
  PackHeader m_First{};
  SequenceCopy m_Copy = defaultSequenceCopy();
  bool m_Mpeg1 = false;
  uint32_t m_Mux = 10000;
  bool m_RingMpeg2 = true;
  uint32_t m_RingRate = 4000000;
  int64_t m_LastAsked = 0;
};

} // namespace netsrc
