// MessageWnd: the recording thread's hidden window. It registers with the
// recordings database, sets the capture component up, owns the recording
// object and receives everything about a recording: the viewer's requests,
// the encoder's and the capsule writer's notices, the graph's abort notice
// and the database notices (passed on to the main window).
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/rec_app.h"
#include "schedmgr/rec_tape.h"

#include "platform/mfc/mfc.h"

#include <atomic>

namespace schedmgr {

// The operations that the thread object forwards to the window (wParam of
// WM_REC_FORWARD; lParam the argument).
enum RecForward : WPARAM {
  FORWARD_NOTICE_RESERVE_SOON = 1,
  FORWARD_WARN_RESERVE_SOON,
  FORWARD_STOP_RECORDING,
  FORWARD_PREPARE_RESERVE_START,
  FORWARD_START_RESERVE_RECORDING,
  FORWARD_CANCEL_PRE_START,
  FORWARD_CHECK_REQUESTED_END_TIME,
  FORWARD_MEASURE_TAPE_LENGTH,
  FORWARD_NOTIFY_VIEWER_RECORDING_ENDED,
  FORWARD_GET_HARDWARE_VALUE1,
  FORWARD_IS_CHANNEL_AVAILABLE,
  FORWARD_GET_FIRST_RESERVE_CHANNEL,
  FORWARD_CALL_RESERVED_CAPGRAPH1,
  FORWARD_ON_CRITICAL_RESUME,
};

class MessageWnd : public CWnd {
public:
  // The database set-up timer and its period.
  static constexpr UINT_PTR DatabaseTimer = 48;
  static constexpr UINT DatabaseRetryMs = 1000;

  explicit MessageWnd(IRecApp &App);

  // The hidden tool window "MessageWnd".
  BOOL createWindow();

  // Registers with the database and sets the component up: 0 to be tried
  // again (the database refused), 1 when done, whether or not the component
  // could be set up.
  int DBInitialize();

  bool databaseRegistered() const { return Registered.load(); }
  bool componentReady() const { return Ready.load(); }
  bool isReady() const { return databaseRegistered() && componentReady(); }
  CRecTape &recTape() { return Tape; }
  const CRecTape &recTape() const { return Tape; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;

private:
  LRESULT onRecControl(WPARAM What, LPARAM Value);
  void onEncodeNotify(WPARAM What, LPARAM Value);
  void onWriterNotify(WPARAM What, LPARAM Value);
  void onGraphAbort();
  LRESULT onForward(WPARAM Operation, LPARAM Argument);
  void requestStop(DWORD EndCode);

  IRecApp &App;
  CLogFile Log;
  CRecTape Tape;
  std::atomic<bool> Registered{false};
  std::atomic<bool> Ready{false};
  // The end code of a recording whose stop was asked for after an error.
  DWORD PendingEndCode = 0;
};

} // namespace schedmgr
