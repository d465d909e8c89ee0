// CCapsuleTransfers: copy and move of capsules between cabinets. Local
// cabinets and removable libraries go through the database's own copy and
// move on a worker thread, which reports to a window with the message
// 0x8096 (wParam the database's progress record of a list transfer, null
// for one capsule; lParam per mille; the window answers 1 to go on and
// anything else stops it) and ends with 0x8096 (0, 1000) posted. A server on either side is copied
// capsule by capsule through the database's data calls on the calling
// thread. List capsules are copied with their tape IDs mapped to the new
// ones.
#pragma once

#include "shelfview/lib/tape_api.h"
#include "shelfview/lib/worker_db.h"
#include "shelfview/lib/worker_progress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace shelfview {

constexpr UINT WmTransferProgress = 0x8096; // WM_APP + 150

class CCapsuleTransfers {
public:
  CCapsuleTransfers(CTapeApi &Api, WorkerDb &Db = WorkerDb::real(), ProgressFactory Progress = {});
  ~CCapsuleTransfers();
  CCapsuleTransfers(const CCapsuleTransfers &) = delete;
  CCapsuleTransfers &operator=(const CCapsuleTransfers &) = delete;

  // Start a transfer on the worker thread to the cabinet at Destination (a
  // position in the cabinet table). 0 when started; -1 when a transfer is
  // still running or not yet reported, or the thread cannot start (nothing
  // is started then).
  int StartCopyTape(DWORD TapeID, int Destination, HWND ProgressWindow);
  int StartMoveTape(DWORD TapeID, int Destination, HWND ProgressWindow);
  int StartCopyList(const std::vector<uint32_t> &Tapes, int Destination, HWND ProgressWindow);
  int StartMoveList(const std::vector<uint32_t> &Tapes, int Destination, HWND ProgressWindow);
  // 0 while the worker runs; then shows its outcome, clears it and gives 1.
  int ReportTransferResult();
  // The result the worker left (-1 while it runs).
  int32_t TransferResult() const;

  // (source, destination) sides: 3 server, 2 removable library, 0 local.
  int TransferKind(DWORD TapeID, DWORD DestinationCabinet);
  // The kind of a transfer from one side to another.
  static int KindOf(int FromSide, int ToSide);
  // One movie capsule through the data calls; the new tape ID, or 0 (the
  // new capsule deleted again).
  DWORD CopyCapsuleAcross(DWORD TapeID, DWORD DestinationCabinet, WorkerProgress *Progress = nullptr);
  // One list capsule with its tape IDs mapped through Map (an ID the map
  // does not know is written as 0). The new tape ID, or 0; a capsule made
  // before a later failure is deleted again.
  DWORD CopyListCapsule(DWORD TapeID, DWORD DestinationCabinet, const std::unordered_map<uint32_t, uint32_t> &Map);

  struct Shared;

private:
  int Start(DWORD TapeID, const std::vector<uint32_t> *Tapes, int Destination, bool Copy, HWND Window);
  int SideOf(DWORD Cabinet);

  CTapeApi &Api;
  WorkerDb &Db;
  ProgressFactory Factory;
  std::shared_ptr<Shared> State;
  bool LastWasList = false, LastWasCopy = false;
  DWORD LastTape = 0;
};

} // namespace shelfview
