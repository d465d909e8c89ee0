// CSourceSwitch: the stream the request queue reads. It holds one source of
// each mode and hands every operation to the one the mode selects; an
// unknown mode fails every position and read and has size 0.
#pragma once

#include "netsrcfilt/capsule_source.h"
#include "netsrcfilt/clip_source.h"
#include "netsrcfilt/file_list_source.h"
#include "netsrcfilt/live_source.h"
#include "netsrcfilt/netsrcfilt.h"
#include "netsrcfilt/server_tape_source.h"
#include "platform/dshow/base/base.h"

#include <atomic>
#include <string>

class CSourceSwitch : public CAsyncStream {
public:
  CSourceSwitch();
  ~CSourceSwitch() override;

  // 0 when the source opened, 1 when not (or the mode is unknown).
  int Open(const char *Name);
  void SetMode(LONG Mode) { m_Mode = Mode; }
  LONG Mode() const { return m_Mode; }
  // Ends the connect phase of the active source (the pin passes 0 once its
  // connection completes).
  void EndConnectPhase(int Flag);
  void Close();
  // The filter's state changes, before the filter's own handling.
  void RunHook() {
    m_ServerTape.SetFilterState(netsrc::FilterRunState::Running);
    m_Live.SetPassMark(false);
  }
  void PauseHook();
  void StopHook() { m_ServerTape.SetFilterState(netsrc::FilterRunState::Stopped); }

  // CAsyncStream: S_OK when the source did it, S_FALSE when it refused or
  // came short of the bytes asked for, the source's error when it failed.
  HRESULT SetPointer(LONGLONG Position) override;
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL Aligned, LPDWORD Read) override;
  LONGLONG Size(LONGLONG *Available = nullptr) override;
  DWORD Alignment() override { return 1; }
  void Lock() override { m_Lock.Lock(); }
  void Unlock() override { m_Lock.Unlock(); }
  // The active source's answer (StreamSource::ServesAtOnce), under the lock.
  bool ServesAtOnce(LONGLONG Position, LONG Length);
  // True while the active source holds its stream (paused with a hold):
  // requests then wait rather than being refused. Without the lock.
  bool Held();
  // Held by whoever changes a source while requests may be read.
  CCritSec *SourceLock() { return &m_Lock; }

  // Source control that reaches a mode's source; null when that mode is not
  // the active one.
  netsrc::FileListSource *FileSource();
  netsrc::ServerTapeSource *ServerTapeSource();
  netsrc::LiveSocketSource *LiveSource();
  netsrc::CapsuleSource *CapsuleSource();
  // A flush begins: waits of the live source end.
  void FlushHook() { m_Live.CancelWaits(); }

private:
  netsrc::StreamSource *active();

  CCritSec m_Lock;
  std::atomic<LONG> m_Mode{0};
  std::string m_Name;
  netsrc::FileListSource m_Files;
  netsrc::ServerTapeSource m_ServerTape;
  netsrc::CapsuleSource m_Capsule;
  netsrc::LiveSocketSource m_Live;
  netsrc::ClipSource m_Clip;
};
