// The numbers the view answers to: its private messages, the commands it
// serves and its timers. Other programs post some of these (the remote
// control driver the commands, the timer recording manager WM_REC_CONTROL),
// so the numbers are fixed.
#pragma once

#include "platform/kernel/types.h"

namespace tvdeck {

// Private messages.
inline constexpr UINT WM_VIEW_TUNE_LIST_ENTRY = 0x46f;
inline constexpr UINT WM_VIEW_DEFAULT_QUALITY = 0x470;
inline constexpr UINT WM_VIEW_TUNE_CHANNEL = 0x479;
inline constexpr UINT WM_VIEW_3DIGIT = 0x47b;
inline constexpr UINT WM_VIEW_IGNORED = 0x47c;
inline constexpr UINT WM_VIEW_STRIP_TIME = 0x47d;
inline constexpr UINT WM_VIEW_PANEL_CHANNEL = 0x482;
inline constexpr UINT WM_VIEW_CHANNEL_UP = 0x42d;
inline constexpr UINT WM_VIEW_CHANNEL_DOWN = 0x42e;
inline constexpr UINT WM_VIEW_TUNE_KEY = 0x42f;
inline constexpr UINT WM_VIEW_DECK_SWITCH_READY = 0x295c;
inline constexpr UINT WM_DISPLAY_MODE = 0x772;
inline constexpr UINT WM_REC_CONTROL = 0x778;
inline constexpr UINT WM_VIEW_REC_ELAPSED = 0x469;
inline constexpr UINT WM_VIEW_REC_END = 0x46a;
inline constexpr UINT WM_VIEW_DECK_TOGGLE = 0x433;
inline constexpr UINT WM_VIEW_LAYOUT = 0x434; // wParam: keep the video's place
// wParam values of WM_REC_CONTROL, both directions.
enum RecControl : WPARAM {
  RecControlRsvSoon = 1,     // manager: a timer recording starts within 180 s
  RecControlStarted = 2,     // manager: lParam 0 started, else refused or failed
  RecControlRecordNow = 3,   // viewer: record, lParam the quality
  RecControlSetEnd = 4,      // viewer: lParam the planned end, seconds since 1970
  RecControlStop = 5,        // viewer: stop its recording
  RecControlEnded = 6,       // manager: the viewer's recording ended, lParam the end code
  RecControlRsvEnded = 7,    // manager: a timer recording ended, lParam the end code
  RecControlRsvStarting = 8, // manager: a timer recording is being started
};
// Recording status of the capture component, written by the manager.
inline constexpr DWORD RecStatusIdle = 0, RecStatusOwn = 1, RecStatusRsvSoon = 0x100, RecStatusRsvStarting = 0x110,
                       RecStatusRsvRunning = 0x111;
// Notices of the recordings database, forwarded by the frame.
inline constexpr UINT WM_KAVO_NOTICE_1801 = 1801;
inline constexpr UINT WM_KAVO_BROADCAST = 1802;

// Commands.
inline constexpr UINT ID_START_TV = 33000; // TV back on deck A after a critical suspend
inline constexpr UINT ID_LAYOUT_TOGGLE = 32782;
inline constexpr UINT ID_MAXSCREEN = 32813;
inline constexpr UINT ID_MAXSCREEN_NORMAL = 32923, ID_MAXSCREEN_FULL = 32917, ID_MAXSCREEN_ZOOM = 32918;
inline constexpr UINT ID_LAYOUT_COMPACT = 32829;
inline constexpr UINT ID_LAYOUT_STANDARD = 32830;
inline constexpr UINT ID_REC = 32771;
inline constexpr UINT ID_QUICK_TIMER = 32772;
inline constexpr UINT ID_DECK_TOGGLE = 32783;
inline constexpr UINT ID_REC_START = 32817;
inline constexpr UINT ID_REC_STOP = 32818;
inline constexpr UINT ID_REC_LENGTH_STEP = 32822;
inline constexpr UINT ID_STOP = 32832;
inline constexpr UINT ID_STOP_REC = 32842;
inline constexpr UINT ID_REC_STOP_NOW = 32864;
inline constexpr UINT ID_CHANNEL_UP = 32775;
inline constexpr UINT ID_CHANNEL_DOWN = 32776;
inline constexpr UINT ID_AUDIO_DUMMY = 32777;
inline constexpr UINT ID_AUDIO_SUB = 32794;
inline constexpr UINT ID_AUDIO_MIX = 32795;
inline constexpr UINT ID_AUDIO_MAIN = 32798;
inline constexpr UINT ID_VOLUME_UP = 32827;
inline constexpr UINT ID_VOLUME_DOWN = 32828;
inline constexpr UINT ID_CHANNEL_SETTING = 32790;
inline constexpr UINT ID_PICTURE_SETTING = 32791;
inline constexpr UINT ID_QUALITY_CYCLE = 32855;
inline constexpr UINT ID_FIRST_QUALITY = 32920; // quality slots 1 to 3
inline constexpr UINT ID_LAST_QUALITY = 32922;
inline constexpr UINT ID_MOUSE_WHEEL_TOGGLE = 32833;
inline constexpr UINT ID_INPUT_KEY = 32841;
inline constexpr UINT ID_AUDIO_CYCLE = 32853;
inline constexpr UINT ID_3DIGIT_COMMIT = 32899;
inline constexpr UINT ID_3DIGIT_ZERO = 32900;
inline constexpr UINT ID_PREVIOUS_CHANNEL = 32901;
inline constexpr UINT ID_NOTICE_63503 = 32902;
inline constexpr UINT ID_FIRST_CHANNEL_KEY = 34000; // keys 1 to 12
inline constexpr UINT ID_LAST_CHANNEL_KEY = 34011;
inline constexpr UINT ID_FIRST_INPUT = 32925; // inputs 2 to 6
inline constexpr UINT ID_LAST_INPUT = 32929;

// Timers.
inline constexpr UINT_PTR TimerSkipStep = 1003;
inline constexpr UINT_PTR TimerSkipStepLong = 1004;
inline constexpr UINT_PTR TimerRecEndWatch = 1005;
inline constexpr UINT_PTR Timer3Digit = 1006;
inline constexpr UINT_PTR TimerPlayPos = 1040;
inline constexpr UINT_PTR TimerRecLength = 1041;
inline constexpr UINT_PTR TimerSlipStart = 1042;
inline constexpr UINT_PTR TimerAudioMode = 1043;
inline constexpr UINT_PTR TimerRecRequest = 1048;
inline constexpr UINT_PTR TimerWaitManager = 1049;
inline constexpr UINT_PTR TimerKeepAwake = 1050;
inline constexpr UINT_PTR TimerRecStopWatch = 1052;
inline constexpr UINT_PTR TimerFullScreenRefresh = 1053;
inline constexpr UINT_PTR TimerFilmRefresh = 1056;
inline constexpr UINT_PTR TimerFilmAfterMove = 1058;
inline constexpr UINT_PTR TimerRecordableTime = 1059;
inline constexpr UINT_PTR TimerDisplayMode = 1060;
inline constexpr UINT_PTR TimerFullScreenChannel = 1061;
inline constexpr UINT_PTR TimerFilmToggle = 1062;
inline constexpr UINT_PTR TimerFilmEnable = 1063;
inline constexpr UINT_PTR TimerCueStop = 1067;

// Message texts of the resource library.
inline constexpr UINT IdsNotice63503 = 63503;
inline constexpr UINT IdsComponentUnusable = 63513;
inline constexpr UINT IdsChannelUnavailable = 63525;
inline constexpr UINT IdsRecordingCaption = 63200, IdsRecordingTitle = 63201;
inline constexpr UINT IdsRecord = 61204, IdsStopRecording = 61205;
inline constexpr UINT IdsDiskFull = 62048;
inline constexpr UINT IdsRecTapeUnknown = 63506, IdsRecTapeUnreadable = 63507;
inline constexpr UINT IdsManagerNotStarted = 63528;
inline constexpr UINT IdsTvNotRestarted = 63533;

} // namespace tvdeck
