// The icon container's transfers of dropped capsules into the cabinet that
// carries the drop highlight.
#include "shelfview/app/cabinet_view.h"

#include "shelfview/app/progress_dialogs.h"
#include "shelfview/lib/capsule_transfers.h"
#include "shelfview/lib/capsule_workers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

namespace {

// Routes whose source is the removable library.
bool fromRemovable(int Route) { return Route == 1 || Route == 3 || Route == 7; }
// From the removable library to a local or a server cabinet.
bool fromRemovableOut(int Route) { return Route == 1 || Route == 7; }

void refuse(UINT Text, UINT Icon) { AfxMessageBox(resText(Text).c_str(), MB_OK | Icon, 0); }

} // namespace

// The first test that matches picks the message, so a reserved capsule with a password is refused
// as reserved. A result of 0 lets the copy go ahead.
UINT CIconViewContainer::ServerRouteRefusal(CTapeApi &Api, DWORD TapeID) {
  if (Api.IsReservedCapsule(TapeID))
    return ids::RefuseServerReserved;
  if (Api.IsListCapsule(TapeID))
    return ids::RefuseServerList;
  if (Api.HasPassword(TapeID))
    return ids::RefuseServerPassword;
  if (Api.IsUnplayableCapsule(TapeID))
    return ids::RefuseServerNoMovie;
  if (Api.IsStatusNine(TapeID))
    return ids::RefuseServerFailed;
  if (Api.IsRecordingCapsule(TapeID))
    return ids::RefuseServerRecording;
  return 0;
}

// Tests the same six states as ServerRouteRefusal() but in another order, so a capsule with
// several of them can get a different reason here.
UINT CIconViewContainer::RemovableRouteRefusal(CTapeApi &Api, DWORD TapeID) {
  if (Api.IsStatusNine(TapeID))
    return ids::RefuseRemovableFailed;
  if (Api.IsReservedCapsule(TapeID))
    return ids::RefuseRemovableReserved;
  if (Api.IsListCapsule(TapeID))
    return ids::RefuseRemovableList;
  if (Api.IsRecordingCapsule(TapeID))
    return ids::RefuseRemovableRecording;
  if (Api.HasPassword(TapeID))
    return ids::RefuseRemovablePassword;
  if (Api.IsUnplayableCapsule(TapeID))
    return ids::RefuseRemovableNoMovie;
  return 0;
}

CCapsuleTransfers &CIconViewContainer::Transfers() {
  // Made on first use and then kept, so route questions, local runs and server copies go through
  // one object.
  if (!m_pTransfers)
    m_pTransfers = std::make_unique<CCapsuleTransfers>(m_Api);
  return *m_pTransfers;
}

// A dialog that is already open is reused and gets a new range. If creation fails the pointer
// stays null, which the callers test before use.
void CIconViewContainer::OpenTransferProgress(int Count, bool KeepSource) {
  if (!m_pTransferProgress) {
    m_pTransferProgress = std::make_unique<CItemProgressDlg>();
    if (!m_pTransferProgress->CreateFor(this)) {
      m_pTransferProgress.reset();
      return;
    }
    m_pTransferProgress->SetPos(1);
  }
  m_pTransferProgress->SetRangeHigh(Count);
  if (!KeepSource)
    m_pTransferProgress->UseSecondTitle();
}

void CIconViewContainer::CloseTransferProgress() { m_pTransferProgress.reset(); }

bool CIconViewContainer::TransferRefused() {
  // Asked again for each capsule, because the user can cancel between two of them. A highlight of
  // -2, or one past the last row, means there is no target.
  if (m_pTransferProgress && m_pTransferProgress->IsCancelled())
    return true;
  return m_nDropHighlight < 0 || m_nDropHighlight >= m_CabinetList.GetItemCount();
}

// Uses the highlighted row unchecked, so TransferRefused() must have returned false first.
DWORD CIconViewContainer::DropTarget() const { return DWORD(m_CabinetList.GetItemData(m_nDropHighlight)); }

void CIconViewContainer::TransferCapsule(int TapeID, bool KeepSource) {
  if (TransferRefused())
    return;
  // A TapeID of -1 marks the end of a run: the parent is notified, the highlight goes and the view
  // is filled again from the rebuilt index.
  if (TapeID == -1) {
    Notify(0, LPARAM(-3));
    m_CabinetList.SetItemState(m_nDropHighlight, 0, LVIS_DROPHILITED);
    // The next drag finds no target until it moves over one.
    m_nDropHighlight = -2;
    m_Api.RebuildIndex();
    FillIconView(GetCurrentCabinet());
    return;
  }
  const DWORD Target = DropTarget();
  const DWORD Tape = DWORD(TapeID);
  // A capsule already in the target cabinet is not transferred, but it still advances the progress
  // below.
  if (m_Api.GetCabinetOfCapsule(Tape) != int(Target)) {
    const int Route = Transfers().TransferKind(Tape, Target);
    if (IsRemovableRoute(Route)) {
      if (m_pTransferProgress)
        m_pTransferProgress->ShowWindow(SW_HIDE);
      TransferRemovable(Tape, Target, Route);
    } else if (IsServerRoute(Route)) {
      TransferToServer(Tape, Target, KeepSource);
    } else {
      RunLocalTransfer(Tape, nullptr, KeepSource);
    }
  }
  // Counts skipped and refused capsules too, so the bar keeps pace with the number given to
  // OpenTransferProgress().
  if (m_pTransferProgress)
    m_pTransferProgress->NextItem();
}

void CIconViewContainer::TransferCapsules(const std::vector<uint32_t> &Tapes, bool KeepSource) {
  if (TransferRefused() || Tapes.empty())
    return;
  const DWORD Target = DropTarget();
  // The first capsule decides for the whole list.
  const DWORD First = Tapes.front();
  if (m_Api.GetCabinetOfCapsule(First) == int(Target))
    return;
  const int Route = Transfers().TransferKind(First, Target);
  if (IsRemovableRoute(Route)) {
    // Only the first capsule goes: a removable library's copy is confirmed
    // and given its options one capsule at a time.
    if (m_pTransferProgress)
      m_pTransferProgress->ShowWindow(SW_HIDE);
    TransferRemovable(First, Target, Route);
    return;
  }
  if (IsServerRoute(Route)) {
    // Server copies go one by one, and each call checks again for a cancel and a valid target.
    for (uint32_t Tape : Tapes)
      TransferCapsule(int(Tape), KeepSource);
    return;
  }
  RunLocalTransfer(0, &Tapes, KeepSource);
}

// Tapes chooses the form of the run: when it is null the single TapeID is transferred, otherwise
// the list is and TapeID is ignored.
void CIconViewContainer::RunLocalTransfer(DWORD TapeID, const std::vector<uint32_t> *Tapes, bool KeepSource) {
  // The worker reports to the progress dialog and stops when nothing
  // answers it: a run always has one.
  if (!m_pTransferProgress)
    OpenTransferProgress(Tapes ? int(Tapes->size()) : 1, KeepSource);
  if (!m_pTransferProgress)
    return;
  CItemProgressDlg &Progress = *m_pTransferProgress;
  if (!Tapes) {
    Progress.SetItemText(m_Api.GetCapsuleName(TapeID));
    Progress.SetItemPos(0);
  }
  CCapsuleTransfers &Worker = Transfers();
  const HWND Window = Progress.GetSafeHwnd();
  // Only a start result of 0 leads to the wait below; -1 stands until a worker call replaces it.
  int Started = -1;
  if (Tapes)
    Started = KeepSource ? Worker.StartCopyList(*Tapes, m_nDropHighlight, Window)
                         : Worker.StartMoveList(*Tapes, m_nDropHighlight, Window);
  else
    Started = KeepSource ? Worker.StartCopyTape(TapeID, m_nDropHighlight, Window)
                         : Worker.StartMoveTape(TapeID, m_nDropHighlight, Window);
  // A worker that did not start never reports: waiting for it would never
  // end.
  if (Started != 0)
    return;
  // WaitMessage() sleeps until a message arrives, so the loop does not spin. A cancel does not
  // leave the loop by itself: it ends when ReportTransferResult() returns true.
  while (!Worker.ReportTransferResult()) {
    WaitMessage();
    Progress.IsCancelled();
  }
}

void CIconViewContainer::TransferToServer(DWORD TapeID, DWORD Target, bool KeepSource) {
  if (const UINT Refusal = ServerRouteRefusal(m_Api, TapeID)) {
    refuse(Refusal, MB_ICONEXCLAMATION);
    return;
  }
  const std::string Name = m_Api.GetCapsuleName(TapeID);
  if (m_pTransferProgress)
    m_pTransferProgress->SetItemText(Name);
  const DWORD Copy = Transfers().CopyCapsuleAcross(TapeID, Target);
  // The source is deleted only for a move whose copy returned a non-zero id, so a failed copy
  // leaves the capsule where it was.
  if (Copy == 0 || KeepSource)
    return;
  // If the delete fails both copies remain, and the user is told that the source was kept.
  if (m_Api.DeleteCapsule(TapeID, false, true) != 0)
    AfxMessageBox(resFormat(ids::ServerSourceKept, {Name}).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

// Refusal, notice, options, player and copy come in this order, and a stop at any of them returns
// before the source can be deleted.
void CIconViewContainer::TransferRemovable(DWORD TapeID, DWORD Target, int Route) {
  if (const UINT Refusal = RemovableRouteRefusal(m_Api, TapeID)) {
    refuse(Refusal, MB_ICONEXCLAMATION);
    return;
  }
  const bool FromMedium = fromRemovable(Route);
  if (!m_Host.ConfirmNotice(FromMedium ? ids::NoticeBeforeConvert : ids::NoticeBeforeExport))
    return;
  CopyOutChoice Choice;
  Choice.Name = m_Api.GetCapsuleName(TapeID);
  // Routes 1 and 7 never offer the conversion. Route 3 also starts at the removable library but
  // does offer it, unless the capsule is MPEG-1 already.
  Choice.OfferMpeg1 = !(fromRemovableOut(Route) || m_Api.IsMpeg1Capsule(TapeID));
  Choice.SecondMode = FromMedium;
  if (!m_Host.AskCopyOut(this, Choice))
    return;
  CCapsuleWorkers Workers(m_Api);
  if (Choice.Player) {
    // Without a drive, or if the player cannot be copied, the whole transfer stops, not just the
    // player's part.
    const std::string Drive = Workers.RemovableDriveOf(Target);
    if (Drive.empty() || !m_Api.CopyPlayerToRemovableLibrary(Drive + "\\QvxExt"))
      return;
  }
  // Convert counts only if the conversion was offered; a result of 0 means nothing was copied, so
  // the source stays.
  if (Workers.CopyToCabinet(TapeID, Target, Choice.Name, Choice.OfferMpeg1 && Choice.Convert == 1) == 0)
    return;
  if (Choice.DeleteSource)
    m_Api.DeleteCapsule(TapeID, false, false);
}

} // namespace shelfview
