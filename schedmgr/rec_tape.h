// CRecTape: every recording of the suite, whether the viewer asks for it or
// a reservation falls due. It creates or takes the tape, drives the capture
// component through its recording steps, keeps and publishes the recording
// state, holds the named signals other programs wait on, and writes the
// finished recording's length, status and memo back to the database.
//
// The object belongs to the recording thread: every operation that changes
// state runs there (the thread object forwards the UI thread's calls as sent
// messages). Only the state predicates and the elapsed time may be read from
// any thread; they read atomic copies.
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/rec_app.h"
#include "schedmgr/rec_signals.h"
#include "schedmgr/rec_tape_db.h"

#include "capgraph/capgraph.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace schedmgr {

// Recording states and what each publishes.
enum RecStatus : DWORD {
  REC_IDLE = 0,
  REC_RESERVE_300 = 0x21,      // a reservation starts within 300 s
  REC_RESERVE_180 = 0x22,      // within 180 s
  REC_RESERVE_STARTING = 0x24, // the reservation's recording is being started
  REC_RESERVE_RUNNING = 0x28,  // a reservation is being recorded
  REC_REQUESTED_RUNNING = 0x18 // the viewer's recording runs
};

// The next two reservations after now, with the first one's tape.
struct NextReservations {
  DWORD First = 0;
  DWORD FirstTape = 0;
  DWORD Second = 0;
};

class CRecTape {
public:
  explicit CRecTape(IRecApp &App);
  ~CRecTape();
  CRecTape(const CRecTape &) = delete;
  CRecTape &operator=(const CRecTape &) = delete;

  // ---- Component ---------------------------------------------------------
  bool CreateCapgraph(HWND Window);
  void ReleaseCapgraph();
  // Set up and not released: every operation that touches the component
  // does nothing (or refuses) until then.
  bool hasComponent() const { return Capgraph != nullptr; }

  // ---- The viewer's requests and the encoder's notices --------------------
  DWORD StartRequestedRecording();
  void SetRequestedEndTime(int64_t Time);
  void StopRequestedRecording();
  void OnEncodeStarted();
  void EndRecording(DWORD EndCode, DWORD Argument);

  // ---- Operations of the scheduler and the main window --------------------
  void NoticeReserveSoon();
  void WarnReserveSoon();
  void StopRecording();
  int PrepareReserveStart();
  int StartReserveRecording();
  void CancelPreStart();
  void CheckRequestedEndTime();
  void NotifyViewerRecordingEnded(DWORD EndCode);
  DWORD MeasureTapeLength(DWORD TapeID);
  DWORD GetHardwareValue1();
  int IsChannelAvailable(DWORD Channel);
  DWORD GetFirstReserveChannel();
  HRESULT CallReservedCapgraph1();
  void OnCriticalResume(bool Critical);
  void ChangeRecStatus(DWORD Requested);

  // ---- Readable from any thread -------------------------------------------
  DWORD status() const { return Status.load(); }
  bool IsRecording() const { return (status() & 0x08) != 0; }
  bool IsReserveRecording() const { return (status() & 0x28) == 0x28; }
  bool IsRequestedRecording() const { return (status() & 0x18) == 0x18; }
  bool IsReserveStarting() const {
    const DWORD S = status();
    return (S & 0x22) == 0x22 || (S & 0x24) == 0x24;
  }
  DWORD GetElapsedMs() const;

  // For tests and the main dialog.
  DWORD tapeID() const { return TapeID; }
  DWORD reservationID() const { return ReservationID; }
  std::optional<int64_t> requestedEnd() const { return RequestedEnd; }
  const CRecStartEvents &startEvents() const { return Events; }
  bool recordingMutexHeld() const { return RecordingMutex.held(); }
  // The database of the start steps (tests script failures through it); it
  // must outlive this object or be replaced first.
  void setStartDatabase(IRecTapeDatabase &Database) { Db = &Database; }

  // Memo texts are cut to this many bytes.
  static constexpr size_t MemoLimit = 4096;
  // A memo line id's text with the argument, before the memo Old, cut to
  // MemoLimit bytes without splitting a UTF-8 character.
  static std::string joinMemo(const std::string &Line, const std::string &Old);

private:
  // Start steps; each answers 0 or its end code.
  DWORD CreateRecordingTape(DWORD &NewTape);
  DWORD StartRecordingGraph();
  DWORD TuneForTape();
  void AbortGraph();
  void failStart(DWORD EndCode);
  void finishRecording(DWORD EndCode);

  DWORD GetFirstReserveID(NextReservations &Found);
  // Whether the next reservation (not the one being started or recorded)
  // starts within Seconds; nullopt when the database could not be read.
  std::optional<bool> StartingNextReserveRecSoon(int Seconds);
  void enterState(DWORD State);

  void StoreTapeLength(DWORD Length);
  void ReportMessage(UINT Id, DWORD Argument);
  void ReportDatabaseError(DWORD Code);
  void AppendTapeMemo(UINT Id, DWORD Argument);
  void ReportEndCode(DWORD EndCode, DWORD Argument);
  void markTapeFailed();
  HWND viewerWindow();
  void postToViewer(WPARAM What, LPARAM Value);
  void postToMain(UINT Message, WPARAM W, LPARAM L);
  // Repeats a database call while it reports a table lock time-out (9003).
  template <class Call> DWORD retryOnLock(Call &&Do) {
    for (;;) {
      const DWORD Code = Do();
      if (Code != 9003)
        return Code;
      Log.LogId(6094);
      Sleep(1000);
    }
  }

  IRecApp &App;
  IRecTapeDatabase *Db = &vaultRecTapeDatabase();
  CLogFile Log;
  CRecStartEvents Events;
  CRecordingMutex RecordingMutex{Log};

  HWND ClientWindow = nullptr;
  IBaseFilter *Component = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  IQvxlHardwareInfo *HardwareInfo = nullptr;

  std::atomic<DWORD> Status{REC_IDLE};
  std::atomic<DWORD> StartTick{0};
  DWORD TapeID = 0;
  DWORD ReservationID = 0;
  std::optional<int64_t> RequestedEnd;
  // Before encoding: the longest recording in seconds; afterwards the
  // moment at which a viewer's recording must end.
  int64_t MaximumEnd = 0;
  bool Resuming = false;
};

} // namespace schedmgr
