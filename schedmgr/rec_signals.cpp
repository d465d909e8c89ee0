/*
 * Creates the named kernel objects that announce a recording and switches or closes them on
 * request. The start events are made in the constructor, and the setters do nothing unless both of
 * them came into being. The mutex is different: acquire() and release() may be called in any
 * state, log what they found, and leave held() telling whether a handle is kept. OpenToEveryone
 * supplies the security attributes for every creation here.
 */
#include "schedmgr/rec_signals.h"

namespace schedmgr {

namespace {

constexpr const char *Event300Name = "Global\\QvxEventStartRecordingMessage";
constexpr const char *Event180Name = "Global\\QvxEventStartRecordingWarning";
constexpr const char *EventResumedName = "QvxlEventRMResumed";
constexpr const char *RecordingMutexName = "Global\\QvxRecording";

// Clearing the handle makes a second close do nothing, and it is what turns
// CRecordingMutex::held() false.
void closeIfOpen(HANDLE &Handle) {
  if (Handle)
    CloseHandle(Handle);
  Handle = nullptr;
}

} // namespace

OpenToEveryone::OpenToEveryone() {
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&Descriptor, TRUE, nullptr, FALSE);
  Attributes.nLength = sizeof(Attributes);
  // Points into this same object, so the object must live until the create call has returned, and
  // a copy would still refer to the first one's descriptor.
  Attributes.lpSecurityDescriptor = &Descriptor;
  Attributes.bInheritHandle = FALSE;
}

// The events are made on every platform version: a program that waits for
// them must never wait for an event that the manager chose not to make.
CRecStartEvents::CRecStartEvents() {
  OpenToEveryone Everyone;
  Event300 = CreateEvent(Everyone.attributes(), FALSE, FALSE, Event300Name);
  if (!Event300) {
    // Read before the log call, which could change the thread's last error.
    CreationError = GetLastError();
    Log.LogText("●予約録画開始5分前のイベント作成に失敗");
    return;
  }
  Log.LogText("●予約録画開始5分前のイベント作成");
  Event180 = CreateEvent(Everyone.attributes(), FALSE, FALSE, Event180Name);
  if (!Event180) {
    CreationError = GetLastError();
    Log.LogText("●予約録画開始3分前のイベント作成に失敗");
    return;
  }
  Log.LogText("●予約録画開始3分前のイベント作成");
  EventResumed = CreateEvent(Everyone.attributes(), FALSE, FALSE, EventResumedName);
  Log.LogText(EventResumed ? "●ResumeCritical終了のイベント作成" : "●ResumeCritical終了のイベント作成に失敗");
  // Reached even when the resume event failed, which is why setResumed() also tests its own
  // handle.
  Created = true;
}

CRecStartEvents::~CRecStartEvents() {
  closeIfOpen(Event300);
  closeIfOpen(Event180);
  closeIfOpen(EventResumed);
}

void CRecStartEvents::set300() {
  if (!Created)
    return;
  SetEvent(Event300);
  Log.LogText("●予約録画開始5分前のイベントをシグナル状態にしました");
}

void CRecStartEvents::reset300() {
  if (!Created)
    return;
  ResetEvent(Event300);
  Log.LogText("●予約録画開始5分前のイベントを非シグナル状態にしました");
}

void CRecStartEvents::set180() {
  if (!Created)
    return;
  SetEvent(Event180);
  Log.LogText("●予約録画開始3分前のイベントをシグナル状態にしました");
}

void CRecStartEvents::reset180() {
  if (!Created)
    return;
  ResetEvent(Event180);
  Log.LogText("●予約録画開始3分前のイベントを非シグナル状態にしました");
}

void CRecStartEvents::setResumed() {
  if (!Created || !EventResumed)
    return;
  SetEvent(EventResumed);
  Log.LogText("●ResumeCritical終了のイベントをシグナル状態にしました");
}

CRecordingMutex::~CRecordingMutex() { closeIfOpen(Handle); }

void CRecordingMutex::acquire() {
  if (Handle) {
    Log.LogId(6157);
    return;
  }
  Handle = OpenMutex(MUTEX_ALL_ACCESS, FALSE, RecordingMutexName);
  if (Handle) {
    Log.LogId(6158);
    return;
  }
  OpenToEveryone Everyone;
  Handle = CreateMutex(Everyone.attributes(), FALSE, RecordingMutexName);
  if (!Handle) {
    Log.LogId(6159);
    return;
  }
  // The name can appear between the failed open and this creation; CreateMutex then returns a
  // handle to the existing mutex, which counts as held just the same.
  Log.LogId(GetLastError() == ERROR_ALREADY_EXISTS ? 6160 : 6161);
}

void CRecordingMutex::release() {
  if (!Handle) {
    Log.LogId(6164);
    return;
  }
  Log.LogId(6163);
  // Never owned: releasing it is closing the handle.
  closeIfOpen(Handle);
}

} // namespace schedmgr
