// The worker-thread transfers and the transfer kinds.
#include "shelfview/lib/capsule_transfers.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/worker_rules.h"

#include "platform/mfc/mfc.h"
#include "platform/user/user.h"

#include <mutex>

namespace shelfview {

// What the worker thread and the database's callbacks share; the callbacks
// take no context, so the window and the name are the process's.
struct CCapsuleTransfers::Shared {
  // Set to -1 by Start, then to the database's code by the worker; ReportTransferResult puts it
  // back to 0.
  std::atomic<int32_t> Result{0};
  std::atomic<bool> Running{false};
  // Stays true from Start until ReportTransferResult has shown the outcome, so a finished transfer
  // still keeps the next one out and its result cannot be overwritten unseen.
  std::atomic<bool> Unreported{false};
};

namespace {

constexpr int32_t Running = -1;
constexpr DWORD GoOn = 0, Stop = 1;
// The progress window answers 1 to go on; anything else, a cancel or a
// window no longer there among them, stops the transfer.
constexpr LRESULT GoOnAnswer = 1;

std::atomic<HWND> ProgressWindow{nullptr};
std::mutex NameLock;
// The capsule a list transfer reported last, written by the worker under NameLock; after a failure
// it is the name the error text gets.
std::string TransferName;

// Everything the worker needs, gathered on the calling thread so that runJob never uses the
// CTapeApi. Db is a plain pointer: the database object must outlive the worker.
struct Job {
  std::shared_ptr<CCapsuleTransfers::Shared> State;
  WorkerDb *Db;
  HWND Client;
  DWORD Tape;
  std::vector<uint32_t> Tapes;
  bool List;
  bool Copy;
  DWORD Cabinet;
};

// Rounds down and holds the value to 1000 should Done pass Total: 1 of 3 gives 333, 5 of 4 gives
// 1000. An empty total gives 0 instead of dividing by zero.
DWORD perMille(uint64_t Done, uint64_t Total) { return Total ? DWORD(std::min<uint64_t>(Done * 1000 / Total, 1000)) : 0; }

// The sizes come as 32-bit halves: a high half of 1 and a low half of 0 is 4,294,967,296 bytes.
// SendMessage holds the worker until the window has answered, so the window's thread must keep
// handling messages.
DWORD WINAPI singleProgress(DWORD TotalLow, DWORD TotalHigh, DWORD DoneLow, DWORD DoneHigh) {
  const uint64_t Total = uint64_t(TotalHigh) << 32 | TotalLow, Done = uint64_t(DoneHigh) << 32 | DoneLow;
  return SendMessage(ProgressWindow.load(), WmTransferProgress, 0, LPARAM(perMille(Done, Total))) == GoOnAnswer ? GoOn
                                                                                                         : Stop;
}

// Block is this call's own copy, so the address sent to the window is good only while it handles
// the message. The lock covers just the name and is released before the send, which waits on the
// other thread.
DWORD WINAPI listProgress(KavoProgressBlock Block) {
  {
    std::lock_guard<std::mutex> Guard(NameLock);
    // The name is ended by force, so that the assignment below cannot read past the array.
    Block.Name[sizeof Block.Name - 1] = 0;
    TransferName = Block.Name;
  }
  return SendMessage(ProgressWindow.load(), WmTransferProgress, WPARAM(&Block), LPARAM(perMille(Block.Done, Block.Total))) ==
                 GoOnAnswer
             ? GoOn
             : Stop;
}

// Takes over the Job that Start released and frees it on return. The list record points into
// J->Tapes, which therefore has to live until the database call is over.
DWORD WINAPI runJob(LPVOID Parameter) {
  std::unique_ptr<Job> J(static_cast<Job *>(Parameter));
  DWORD Result = 0;
  if (J->List) {
    KavoTapeIDList List{0, J->Tapes.data(), uint32_t(J->Tapes.size())};
    Result = J->Copy ? J->Db->CopyVideoCapsuleMulti(J->Client, &List, J->Cabinet, listProgress)
                     : J->Db->MoveVideoCapsuleMulti(J->Client, &List, J->Cabinet, listProgress);
  } else {
    Result = J->Copy ? J->Db->CopyVideoCapsule(J->Client, J->Tape, J->Cabinet, singleProgress)
                     : J->Db->SetTapeTapelibEx(J->Client, J->Tape, J->Cabinet, singleProgress);
  }
  // The result goes in before Running is cleared, and the message comes last: a window that calls
  // ReportTransferResult on receiving it finds the worker finished and the final code in place. It
  // is posted, so the worker does not wait for an answer.
  J->State->Result.store(int32_t(Result));
  J->State->Running.store(false);
  PostMessage(ProgressWindow.load(), WmTransferProgress, 0, 1000);
  return 0;
}

} // namespace

CCapsuleTransfers::CCapsuleTransfers(CTapeApi &A, WorkerDb &D, ProgressFactory P)
    : Api(A), Db(D), Factory(std::move(P)), State(std::make_shared<Shared>()) {}

CCapsuleTransfers::~CCapsuleTransfers() = default;

int32_t CCapsuleTransfers::TransferResult() const { return State->Running.load() ? Running : State->Result.load(); }

// A non-null Tapes makes it a list transfer, and TapeID is then ignored. The list is copied, so
// the caller may drop its own as soon as this returns.
int CCapsuleTransfers::Start(DWORD TapeID, const std::vector<uint32_t> *Tapes, int Destination, bool Copy, HWND Window) {
  // One transfer at a time: the callbacks report to one window.
  if (State->Running.load() || State->Unreported.load())
    return -1;
  auto J = std::make_unique<Job>();
  // The job shares ownership of the state, so the worker's last stores stay valid even when the
  // CCapsuleTransfers is gone by then.
  J->State = State;
  J->Db = &Db;
  J->Client = Api.ClientWindow();
  J->Tape = Tapes ? 0 : TapeID;
  if (Tapes)
    J->Tapes = *Tapes;
  J->List = Tapes != nullptr;
  J->Copy = Copy;
  J->Cabinet = DWORD(Api.GetCabinetIdAt(Destination));
  LastWasList = J->List;
  LastWasCopy = Copy;
  LastTape = J->Tape;
  ProgressWindow.store(Window);
  {
    std::lock_guard<std::mutex> Guard(NameLock);
    TransferName.clear();
  }
  // All three are set before the thread exists; set afterwards, they could overwrite the outcome
  // of a worker that had already finished.
  State->Result.store(Running);
  State->Running.store(true);
  State->Unreported.store(true);
  Job *Raw = J.release();
  HANDLE Thread = CreateThread(nullptr, 0, runJob, Raw, 0, nullptr);
  // No worker took the job, so it is freed here and the flags are cleared; otherwise every later
  // Start would be refused.
  if (!Thread) {
    delete Raw;
    State->Running.store(false);
    State->Unreported.store(false);
    State->Result.store(0);
    return -1;
  }
  // Closing the handle does not end the thread; nothing waits on it, and its end is learned from
  // State.
  CloseHandle(Thread);
  return 0;
}

int CCapsuleTransfers::StartCopyTape(DWORD TapeID, int Destination, HWND Window) {
  return Start(TapeID, nullptr, Destination, true, Window);
}
int CCapsuleTransfers::StartMoveTape(DWORD TapeID, int Destination, HWND Window) {
  return Start(TapeID, nullptr, Destination, false, Window);
}
int CCapsuleTransfers::StartCopyList(const std::vector<uint32_t> &Tapes, int Destination, HWND Window) {
  return Start(0, &Tapes, Destination, true, Window);
}
int CCapsuleTransfers::StartMoveList(const std::vector<uint32_t> &Tapes, int Destination, HWND Window) {
  return Start(0, &Tapes, Destination, false, Window);
}

// Unreported is cleared only after the message box has closed, so a Start made while the box is
// open is still refused. Success shows nothing but also gives 1.
int CCapsuleTransfers::ReportTransferResult() {
  if (State->Running.load() || !State->Unreported.load())
    return 0;
  const int32_t Result = State->Result.load();
  std::string Name;
  if (LastWasList) {
    std::lock_guard<std::mutex> Guard(NameLock);
    Name = TransferName;
  } else {
    Name = Api.GetCapsuleName(LastTape);
  }
  switch (Result) {
  case 0: break;
  case 1038:
    AfxMessageBox(resText(LastWasList ? worker_text::PasswordList : worker_text::PasswordOne).c_str(),
                  MB_OK | MB_ICONEXCLAMATION, 0);
    break;
  case 1035: AfxMessageBox(resText(worker_text::BeingPlayed).c_str(), MB_OK | MB_ICONEXCLAMATION, 0); break;
  case 1050:
    AfxMessageBox(resText(LastWasCopy ? worker_text::WaitingForRecording : worker_text::WaitingMove).c_str(),
                  MB_OK | MB_ICONEXCLAMATION, 0);
    break;
  default:
    Api.ShowDatabaseError(Result, Name.c_str(),
                          resText(LastWasCopy ? worker_text::CopyDetail : worker_text::MoveDetail).c_str());
    break;
  }
  State->Result.store(0);
  State->Unreported.store(false);
  return 1;
}

// The network test comes first; only then is a drive letter asked for, and a failed lookup or a
// zero letter counts as local.
int CCapsuleTransfers::SideOf(DWORD Cabinet) {
  if (Api.IsNetworkCabinet(Cabinet))
    return 3;
  char Letter = 0;
  if (Db.TapelibIDToDriveName(Cabinet, &Letter) == 0 && Letter != 0)
    return 2;
  return 0;
}

// A capsule whose cabinet is not found (a negative number) is treated as coming from the local
// side.
int CCapsuleTransfers::TransferKind(DWORD TapeID, DWORD Destination) {
  const int Cabinet = Api.GetCabinetOfCapsule(TapeID);
  return KindOf(Cabinet >= 0 ? SideOf(DWORD(Cabinet)) : 0, SideOf(Destination));
}

// The row is the source and the column the destination: removable (2) to server (3) gives 7,
// server to removable gives 5. Side 1 is unused, and 0 also answers local to local and any side
// out of range.
int CCapsuleTransfers::KindOf(int From, int To) {
  if (From < 0 || From > 3 || To < 0 || To > 3)
    return 0;
  static constexpr int Kinds[4][4] = {
      // to: local, -, removable, server
      {0, 0, 2, 8}, // from local
      {0, 0, 0, 0},
      {1, 0, 3, 7}, // from a removable library
      {4, 0, 5, 6}, // from a server
  };
  return Kinds[From][To];
}

} // namespace shelfview
