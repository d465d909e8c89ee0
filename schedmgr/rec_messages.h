// The window messages of the recording half: what the recording thread
// posts or sends to the manager's main window and to the viewer, and what
// reaches its own window.
#pragma once

#include "platform/kernel/types.h"

namespace schedmgr {

// Between the viewer and the recording window (both directions).
inline constexpr UINT WM_REC_CONTROL = 0x778;
// wParam values of WM_REC_CONTROL.
enum RecControl : WPARAM {
  REC_CONTROL_RESERVE_SOON = 1,    // manager: a reservation starts within 180 s
  REC_CONTROL_STARTED = 2,         // manager: lParam 0 started, 1 refused or failed
  REC_CONTROL_RECORD_NOW = 3,      // viewer: record the current channel
  REC_CONTROL_SET_END = 4,         // viewer: lParam the end, seconds since 1970
  REC_CONTROL_STOP = 5,            // viewer: stop its recording
  REC_CONTROL_ENDED = 6,           // manager: the viewer's recording ended, lParam the end code
  REC_CONTROL_RESERVE_ENDED = 7,   // manager: a reservation recording ended, lParam the end code
  REC_CONTROL_RESERVE_STARTING = 8 // manager: a reservation is being started
};

// To the manager's main window.
inline constexpr UINT WM_LOG_ERROR = 0x6F5;         // wParam a database or component code
inline constexpr UINT WM_ERROR_NOTICE = 0x6F7;      // wParam message id, lParam its argument
inline constexpr UINT WM_RESERVE_REC_ENDED = 0x6FB; // sent: wParam reservation, lParam end code
inline constexpr UINT WM_BACK_TO_STANDBY = 0xD96;
inline constexpr UINT WM_STOP_REQUEST = 0xD97;
inline constexpr UINT WM_REC_INIT_FAILED = 0xD98;
// To the main dialog: show the idle prompt.
inline constexpr UINT WM_SETMESSAGESTRING = 0x362;
inline constexpr WPARAM IDLE_PROMPT = 0xE001;

// The recording thread object's forwarded operations, sent to its own
// window so that they run on the recording thread (wParam RecForward).
inline constexpr UINT WM_REC_FORWARD = 0xDA0;

// Recording end codes: 0 and codes with NormalEndBit end normally.
inline constexpr DWORD NormalEndBit = 0x10000000;
enum RecEndCode : DWORD {
  END_FAILED = 0xFFFFFFFF,
  END_ENCODER_ERROR_STOPPED = 0x19010101,
  END_DISK_FULL_STOPPED = 0x19010141,
  END_GRAPH_ABORT = 0x9010182,
  END_ENCODER_4 = 0x9010101,
  END_ENCODER_5 = 0x9010102,
  END_ENCODER_CODE = 0x901010F,
  END_WRITE_ERROR = 0x9010141,
  END_WRITER_2 = 0x9010142,
  END_CRITICAL_RESUME = 0x9010181,
  // Start failures, also the answer to the viewer's request.
  START_MUTEX_HELD = 0x9010201,
  START_RECORDING = 0x9010202,
  START_NO_CHANNEL = 0x9010241,
  START_NAME_LOOKUP = 0x9010242,
  START_NO_QUALITY = 0x9010243,
  START_CREATE_TAPE = 0x9010244,
  START_TAPE_SOURCE = 0x9010245,
  START_PUT_TAPE = 0x9010246,
  START_MAX_TIME = 0x9010247,
  START_INIT_GRAPH = 0x9010248,
  START_TAPE_INFO = 0x9010249,
  START_ENC_PARAMS = 0x901024D,
  START_TUNE = 0x901024E,
  START_CAPTURE = 0x901024F,
  START_CHANNEL_UNAVAILABLE = 0x9010250,
};

inline bool isNormalEnd(DWORD Code) { return Code == 0 || (Code & NormalEndBit) != 0; }

} // namespace schedmgr
