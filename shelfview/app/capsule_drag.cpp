/*
 * Carries capsules from a view to a cabinet by OLE drag and drop. BeginCapsuleDrag() packs the ids
 * and cabinet flags into global memory blocks and runs the drag. CCapsuleDropTarget reads the
 * flags to choose the effect and, on the drop, reads the ids and has the view transfer them.
 * Source and target share DragAllowed, which holds the source's limits only while DoDragDrop()
 * runs.
 */
#include "shelfview/app/capsule_drag.h"

#include "shelfview/app/cabinet_view.h"
#include "shelfview/app/view_common.h"
#include "shelfview/lib/tape_api.h"

#include <cstring>

namespace shelfview {

namespace {

// The effects the drag this process runs allows. A target in this process
// (the cabinet pane) hears of them only through this: its drag-over is not
// told, and it turns an effect the source lacks into the one it has.
DROPEFFECT DragAllowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;

// The block passes to the caller; in BeginCapsuleDrag() the data source takes it over. Null means
// the allocation failed.
HGLOBAL blockOf(const std::vector<uint8_t> &Bytes) {
  HGLOBAL Block = GlobalAlloc(GMEM_FIXED, Bytes.size());
  if (!Block)
    return nullptr;
  if (void *Into = GlobalLock(Block)) {
    std::memcpy(Into, Bytes.data(), Bytes.size());
    GlobalUnlock(Block);
  }
  return Block;
}

// Low byte first whatever the machine's order: 1 becomes the bytes 1, 0, 0, 0.
HGLOBAL wordBlock(uint32_t Value) {
  const std::vector<uint8_t> Bytes{uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16), uint8_t(Value >> 24)};
  return blockOf(Bytes);
}

// A format's bytes from a data object (another process's, perhaps), empty
// when it has none.
std::vector<uint8_t> bytesOf(COleDataObject &Data, UINT Format) {
  if (!Data.IsDataAvailable(CLIPFORMAT(Format)))
    return {};
  HGLOBAL Block = Data.GetGlobalData(CLIPFORMAT(Format));
  if (!Block)
    return {};
  std::vector<uint8_t> Bytes;
  if (const auto *From = static_cast<const uint8_t *>(GlobalLock(Block))) {
    // GlobalSize() may exceed the size the sender asked for, so extra bytes can follow the data.
    Bytes.assign(From, From + GlobalSize(Block));
    GlobalUnlock(Block);
  }
  // The block GetGlobalData() returns belongs to the caller, so it is freed once copied.
  GlobalFree(Block);
  return Bytes;
}

uint32_t flagOf(COleDataObject &Data, UINT Format, uint32_t Default) {
  if (!Data.IsDataAvailable(CLIPFORMAT(Format)))
    return Default;
  const std::vector<uint8_t> Bytes = bytesOf(Data, Format);
  return ReadFlag(Bytes.data(), Bytes.size(), Default);
}

} // namespace

// MOVE is tested first, so an effect with both bits shows CursorCopy.
UINT CursorForEffect(DROPEFFECT Effect) {
  if (Effect & DROPEFFECT_MOVE)
    return CursorCopy;
  if (Effect & DROPEFFECT_COPY)
    return CursorMove;
  return CursorNone;
}

DROPEFFECT CabinetDropEffect(int TargetClass, uint32_t Local, uint32_t Demo, bool Modifier, DROPEFFECT Allowed) {
  if (TargetClass == 0)
    return DROPEFFECT_NONE;
  const bool LocalToLocal = Local == 1 && TargetClass == 1;
  DROPEFFECT Effect = DROPEFFECT_MOVE;
  // Local capsules over a local cabinet give COPY, which moves them; with Shift or Ctrl the MOVE
  // set above stands. For other pairs it is the reverse. The demo flag turns either COPY into
  // MOVE.
  if (LocalToLocal && !Modifier)
    Effect = Demo ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  else if (!LocalToLocal && Modifier)
    Effect = Demo ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (Effect & Allowed)
    return Effect;
  // With only COPY allowed, as from the details list, a MOVE worked out above comes back as COPY.
  const DROPEFFECT Other = Effect == DROPEFFECT_MOVE ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  return (Other & Allowed) ? Other : DROPEFFECT_NONE;
}

SCODE CCapsuleDropSource::GiveFeedback(DROPEFFECT Effect) {
  if (HCURSOR Cursor = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(CursorForEffect(Effect))))
    SetCursor(Cursor);
  // S_OK tells OLE that the source looks after the cursor, so OLE does not show its default one.
  return S_OK;
}

DROPEFFECT BeginCapsuleDrag(CTapeApi &Api, const std::vector<uint32_t> &Tapes, DROPEFFECT Allowed, bool MarkDemo) {
  if (Tapes.empty())
    return DROPEFFECT_NONE;
  const DragBlocks Blocks = BuildDragBlocks(Api, Tapes, MarkDemo);
  const CapsuleFormats Formats = CapsuleFormats::Register();
  COleDataSource Source;
  Source.CacheGlobalData(CLIPFORMAT(Blocks.CapsuleFormat), blockOf(Blocks.Capsules));
  Source.CacheGlobalData(CLIPFORMAT(Formats.LocalCabinet), wordBlock(Blocks.Local));
  // Left out for other cabinets, as OnDragOver() reads a missing demo flag as 0.
  if (Blocks.Demo)
    Source.CacheGlobalData(CLIPFORMAT(Formats.DemoCabinet), wordBlock(1));
  Source.SetClipboard();
  CCapsuleDropSource Feedback;
  DragAllowed = Allowed;
  const DROPEFFECT Effect = Source.DoDragDrop(Allowed, nullptr, &Feedback);
  // Both effects again, so a later drag from another process is not held to this one's limits.
  DragAllowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  return Effect;
}

CCapsuleDropTarget::CCapsuleDropTarget(CIconViewContainer &V) : View(V), Formats(CapsuleFormats::Register()) {}

DROPEFFECT CCapsuleDropTarget::OnDragOver(CWnd *, COleDataObject *Data, DWORD KeyState, CPoint) {
  POINT Cursor{};
  GetCursorPos(&Cursor);
  const int Target = View.DropHitTest(Cursor);
  if (Target == 0 || !Data)
    return DROPEFFECT_NONE;
  const uint32_t Demo = flagOf(*Data, Formats.DemoCabinet, 0);
  // A drag that carries no local flag counts as coming from a local cabinet.
  const uint32_t Local = flagOf(*Data, Formats.LocalCabinet, 1);
  const bool Modifier = (KeyState & (MK_SHIFT | MK_CONTROL)) != 0;
  return CabinetDropEffect(Target, Local, Demo, Modifier, DragAllowed);
}

BOOL CCapsuleDropTarget::OnDrop(CWnd *, COleDataObject *Data, DROPEFFECT Effect, CPoint) {
  if (!Data)
    return FALSE;
  const bool Keep = (Effect & DROPEFFECT_MOVE) != 0;
  WaitCursor Wait;
  for (UINT Single : {Formats.Tape, Formats.List}) {
    if (!Data->IsDataAvailable(CLIPFORMAT(Single)))
      continue;
    const std::vector<uint8_t> Bytes = bytesOf(*Data, Single);
    const std::optional<uint32_t> Tape = ReadCapsuleId(Bytes.data(), Bytes.size());
    // The first format present decides: an unreadable block ends the drop instead of trying the
    // next format, and does so before any progress is opened.
    if (!Tape)
      return FALSE;
    View.OpenTransferProgress(1, Keep);
    View.TransferCapsule(int(*Tape), Keep);
    // In each branch the -1 follows the last capsule and comes before the progress is closed.
    View.TransferCapsule(-1, Keep);
    View.CloseTransferProgress();
    return TRUE;
  }
  if (Data->IsDataAvailable(CLIPFORMAT(Formats.Multi))) {
    const std::vector<uint8_t> Bytes = bytesOf(*Data, Formats.Multi);
    const std::optional<std::vector<uint32_t>> Tapes = ReadCapsuleList(Bytes.data(), Bytes.size());
    if (!Tapes)
      return FALSE;
    // Previews stay off while the list is transferred and are allowed again before the final -1.
    View.Host().SetPreviewAllowed(false);
    View.OpenTransferProgress(int(Tapes->size()), Keep);
    View.TransferCapsules(*Tapes, Keep);
    View.Host().SetPreviewAllowed(true);
    View.TransferCapsule(-1, Keep);
    View.CloseTransferProgress();
    return TRUE;
  }
  if (Data->IsDataAvailable(CLIPFORMAT(Formats.NotPlay))) {
    const std::vector<uint8_t> Bytes = bytesOf(*Data, Formats.NotPlay);
    const std::optional<uint32_t> Tape = ReadCapsuleId(Bytes.data(), Bytes.size());
    if (!Tape)
      return FALSE;
    View.OpenTransferProgress(1, Keep);
    View.TransferCapsule(int(*Tape), Keep);
    View.TransferCapsule(-1, Keep);
    View.CloseTransferProgress();
    return TRUE;
  }
  return FALSE;
}

} // namespace shelfview
