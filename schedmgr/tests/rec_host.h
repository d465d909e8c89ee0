// The test host of the recording half: a stand-in of the manager's main
// window (records what reaches it, answers the end of a reservation by
// calling NotifyViewerRecordingEnded back, and stops the recording when asked
// as the real window does), a stand-in of the viewer's window, the fake
// capture component and a database with the channel table of the machine.
#pragma once

#include "schedmgr/message_wnd.h"
#include "schedmgr/rec_app.h"
#include "schedmgr/tests/fake_capgraph.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace schedmgr::test {

struct SeenMessage {
  UINT Message;
  WPARAM W;
  LPARAM L;
  bool operator==(const SeenMessage &) const = default;
};

class TestApp : public IRecApp {
public:
  HWND mainWindow() override { return Main; }
  HWND mainDialog() override { return Dialog; }
  void raiseRecordingPriority() override { ++Raised; }
  void restoreRecordingPriority() override { ++Restored; }

  HWND Main = nullptr;
  HWND Dialog = nullptr;
  int Raised = 0;
  int Restored = 0;
};

class RecHostTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the recording window and brings it to ready (unless Ready is false).
  void makeWindow(bool Ready = true);
  // Dispatches every message waiting on this thread.
  void pump();
  CRecTape &tape() { return Wnd->recTape(); }
  HWND window() const { return Wnd->GetSafeHwnd(); }
  LRESULT send(UINT Message, WPARAM W = 0, LPARAM L = 0) { return SendMessage(window(), Message, W, L); }

  // The wall clock stands at Seconds (since 1970) until moved again.
  void setClock(int64_t Seconds);
  int64_t clock() const { return Now; }

  std::vector<SeenMessage> takeHost();
  std::vector<SeenMessage> takeViewer();
  static bool has(const std::vector<SeenMessage> &Seen, UINT Message, WPARAM W, LPARAM L) {
    for (const SeenMessage &M : Seen)
      if (M.Message == Message && M.W == W && M.L == L)
        return true;
    return false;
  }
  static bool hasMessage(const std::vector<SeenMessage> &Seen, UINT Message) {
    for (const SeenMessage &M : Seen)
      if (M.Message == Message)
        return true;
    return false;
  }

  // Database helpers through the recording window's registration.
  struct TapeFacts {
    bool Exists = false;
    std::string Name, Creator, Caption, Memo;
    DWORD Cabinet = 0, Channel = 0, Length = 0, Status = 0;
  };
  TapeFacts tapeFacts(DWORD TapeID);
  DWORD makeTape(const std::string &Name, DWORD Cabinet = 1);
  // A new tape whose movie data is Data.
  DWORD tapeWith(const std::vector<uint8_t> &Data, const std::string &Name);
  // A reservation of a new tape from Start for Minutes; its ID.
  DWORD makeReservation(int64_t Start, int Minutes, DWORD *TapeID = nullptr);
  size_t tapeCount();

  // Starts a viewer's recording to the point where encoding runs; its tape.
  DWORD startViewerRecording();
  // Takes a reservation from 300 s before its start to its running
  // recording, as the scheduler does; its reservation ID (tape in TapeID).
  DWORD startReservationRecording(DWORD *TapeID = nullptr);

  static bool namedObjectExists(const char *Name, bool Event);

  // False in fixtures that drive the real component: the stand-in is then
  // not registered, so the class the model names creates the real one.
  bool UseStandIn = true;

  TestApp App;
  HWND Host = nullptr;
  HWND Viewer = nullptr;
  std::unique_ptr<MessageWnd> Wnd;
  DWORD Cookie = 0;
  DWORD Channel = 0;
  int64_t Now = 0;
  // What the host's answer to the end of a reservation calls.
  std::function<void(DWORD)> NotifyBack;
  // What the host's answer to a stop request calls.
  std::function<void()> StopBack;
};

// Milliseconds that Blocks synthetic packs measure.
inline DWORD syntheticLength(DWORD Blocks) { return DWORD((int64_t(Blocks) - 1) * FrameTicks / 90); }

} // namespace schedmgr::test
