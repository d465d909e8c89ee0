// The named objects through which other programs follow the manager's
// recordings: the three start events and the recording mutex
// "Global\QvxRecording", whose mere existence means that a recording runs or
// is imminent. All are made with a null access list, so programs of every
// user can open them.
#pragma once

#include "schedmgr/log_file.h"

#include "platform/kernel/kernel.h"

namespace schedmgr {

// "Global\QvxEventStartRecordingMessage" (set 300 s before a reservation),
// "Global\QvxEventStartRecordingWarning" (180 s before) and
// "QvxlEventRMResumed" (after a critical resume), all auto-reset.
class CRecStartEvents {
public:
  CRecStartEvents();
  ~CRecStartEvents();
  CRecStartEvents(const CRecStartEvents &) = delete;
  CRecStartEvents &operator=(const CRecStartEvents &) = delete;

  // False when one of the two start events could not be made.
  bool created() const { return Created; }
  DWORD creationError() const { return CreationError; }

  void set300();
  void reset300();
  void set180();
  void reset180();
  void setResumed();

private:
  CLogFile Log;
  HANDLE Event300 = nullptr;
  HANDLE Event180 = nullptr;
  HANDLE EventResumed = nullptr;
  bool Created = false;
  DWORD CreationError = 0;
};

// The recording mutex, held (never owned) while a handle is kept.
class CRecordingMutex {
public:
  explicit CRecordingMutex(const CLogFile &Log) : Log(Log) {}
  ~CRecordingMutex();
  CRecordingMutex(const CRecordingMutex &) = delete;
  CRecordingMutex &operator=(const CRecordingMutex &) = delete;

  void acquire();
  void release();
  bool held() const { return Handle != nullptr; }

private:
  const CLogFile &Log;
  HANDLE Handle = nullptr;
};

// A security descriptor with a null access list: everyone, full access.
class OpenToEveryone {
public:
  OpenToEveryone();
  LPSECURITY_ATTRIBUTES attributes() { return &Attributes; }

private:
  SECURITY_DESCRIPTOR Descriptor{};
  SECURITY_ATTRIBUTES Attributes{};
};

} // namespace schedmgr
