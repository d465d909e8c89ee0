// What every end-to-end recording test shares: a machine of its own with
// the database open for a client window that logs the notices it is sent;
// the recording itself ("ENCMUX" and "Capsule Writer" fed by two capture
// pins, into a tape made at the default quality); and the checks of the
// capsule it leaves: its index read back, its movie data probed and decoded
// by ffprobe and ffmpeg.
#pragma once

#include "filters/capsink/capsink.h"
#include "filters/encmux/encmux.h"

#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"

#include "platform/dshow/base/base.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace encmux::test {

template <class T> struct Ref {
  T *P = nullptr;
  Ref() = default;
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  ~Ref() {
    if (P)
      P->Release();
  }
  void **out() { return reinterpret_cast<void **>(&P); }
  T *operator->() const { return P; }
};

class RecordingTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new tape at the default quality, or 0 (a test failure).
  DWORD createTape();
  // Adds "ENCMUX" and "Capsule Writer" to Graph, connects Video and Audio
  // (capture output pins) to them, and records Seconds of stream time into
  // TapeID: 720x480 at 4 Mbit/s, the TV audio mode asked of TvAudio (may be
  // null). Ends with the graph stopped and the tape closed; the notices
  // stay in the log.
  void record(IGraphBuilder *Graph, IPin *Video, IPin *Audio, IAMTVAudio *TvAudio, DWORD TapeID, int Seconds);
  // The capsule of TapeID as a whole: the index (header fields, records at
  // pack starts carrying AudioKind), the length, and the movie data as ffprobe
  // and ffmpeg see it, Seconds long with sound and pictures in step.
  void checkCapsule(DWORD TapeID, uint8_t AudioKind, int Seconds, uint32_t VideoBitRate = 4000000);
  // The window registered with the database, to which the notices go.
  HWND clientWindow() const { return Me; }
  // The movie data as checkCapsule wrote it for the outside tools.
  std::string movieFile() const { return rootHostPath() + "/recording-peer/capsule.mpg"; }

  std::vector<WPARAM> notices(UINT Message) const;
  // The lParam of each notice Message, in order.
  std::vector<LPARAM> noticeParams(UINT Message) const;
  // Dispatches messages until Done or Ms pass on the monotonic clock;
  // whether Done came.
  static bool pumpUntil(DWORD Ms, const std::function<bool()> &Done) {
    return tavisk::testing::pumpUntil(Ms, Done);
  }

private:
  struct Posted {
    UINT Message;
    WPARAM W;
    LPARAM L;
  };
  class Log : public CWnd {
  public:
    std::vector<Posted> Seen;

  protected:
    LRESULT WindowProc(UINT Message, WPARAM W, LPARAM L) override;
  };
  std::vector<uint8_t> readAll(DWORD TapeID, bool Index);

  Log *Client = nullptr;
  HWND Me = nullptr;
};

} // namespace encmux::test
