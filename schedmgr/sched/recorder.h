// The recording object as the scheduler drives it. The manager hands it the
// recording thread (RecThreadRecorder); tests hand it a scripted stand-in.
#pragma once

#include "schedmgr/rec_thread.h"

namespace schedmgr {

class IRecorder {
public:
  virtual ~IRecorder() = default;
  // While this answers 0, the scheduler's first tick does nothing and a pending rebuild waits.
  virtual int IsReady() = 0;
  virtual int IsRecording() = 0;
  virtual int IsReserveRecording() = 0;
  virtual int IsRequestedRecording() = 0;
  virtual int IsReserveStarting() = 0;
  // Milliseconds since the running recording started (monotonic clock).
  virtual DWORD GetElapsedMs() = 0;
  // The scheduler calls this without first asking whether a start is being prepared, so an
  // implementation must accept it at any time.
  virtual void CancelPreStart() = 0;
  virtual void CheckRequestedEndTime() = 0;
  virtual void NoticeReserveSoon() = 0;
  virtual void WarnReserveSoon() = 0;
  virtual void StopRecording() = 0;
  // 0 means failure, and the scheduler then cancels the reservation.
  virtual int PrepareReserveStart() = 0;
  // 1 means the recording has started; the scheduler takes any other answer as a failure and
  // cancels the reservation.
  virtual int StartReserveRecording() = 0;
  virtual DWORD GetFirstReserveChannel() = 0;
  virtual int IsChannelAvailable(DWORD Channel) = 0;
};

// Passes the calls on unchanged. Those that go through the thread's forward, IsChannelAvailable
// and GetFirstReserveChannel among them, block until the recording thread has answered; the state
// queries and GetElapsedMs do not wait for it.
class RecThreadRecorder : public IRecorder {
public:
  explicit RecThreadRecorder(CRecThread &Thread) : Thread(Thread) {}
  int IsReady() override { return Thread.IsReady(); }
  int IsRecording() override { return Thread.IsRecording(); }
  int IsReserveRecording() override { return Thread.IsReserveRecording(); }
  int IsRequestedRecording() override { return Thread.IsRequestedRecording(); }
  int IsReserveStarting() override { return Thread.IsReserveStarting(); }
  DWORD GetElapsedMs() override { return Thread.GetElapsedMs(); }
  void CancelPreStart() override { Thread.CancelPreStart(); }
  void CheckRequestedEndTime() override { Thread.CheckRequestedEndTime(); }
  void NoticeReserveSoon() override { Thread.NoticeReserveSoon(); }
  void WarnReserveSoon() override { Thread.WarnReserveSoon(); }
  void StopRecording() override { Thread.StopRecording(); }
  int PrepareReserveStart() override { return Thread.PrepareReserveStart(); }
  int StartReserveRecording() override { return Thread.StartReserveRecording(); }
  DWORD GetFirstReserveChannel() override { return Thread.GetFirstReserveChannel(); }
  int IsChannelAvailable(DWORD Channel) override { return Thread.IsChannelAvailable(Channel); }

private:
  // Only a reference: the thread object must outlive this adapter.
  CRecThread &Thread;
};

} // namespace schedmgr
