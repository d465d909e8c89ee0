// Frame stores, the decode-or-skip decision and display order.
#include "vdec/core/decoder_state.h"

#include <cstring>
#include <new>

namespace vdec {

static bool allocatePlane(Plane &P, int Width, int Height) {
  size_t Size = static_cast<size_t>(Width) * Height;
  P.Raw.reset(new (std::nothrow) uint8_t[Size + 32]);
  if (!P.Raw)
    return false;
  auto Address = reinterpret_cast<uintptr_t>(P.Raw.get());
  P.Data = P.Raw.get() + ((32 - (Address & 31)) & 31);
  P.Width = Width;
  P.Height = Height;
  return true;
}

void releaseAllStores() {
  DecoderState &S = state();
  for (FrameStore &F : S.Stores)
    for (Plane &P : F.P)
      P = Plane{};
  S.SlotCount = 0;
  S.PostSlot = 9999;
  for (int &G : S.CachedGeometry)
    G = 0;
}

bool allocateStore(int Slot) {
  DecoderState &S = state();
  const int *G = S.CachedGeometry;
  FrameStore &F = S.Stores[Slot];
  return allocatePlane(F.P[0], G[0], G[1]) && allocatePlane(F.P[1], G[2], G[3]) &&
         allocatePlane(F.P[2], G[2], G[3]);
}

// Luma 0; chroma 128 (black) in vdecmmx, 0 in the plain builds, whose
// pictures drawing on a store never written have always shown it so.
static void clearStore(FrameStore &F) {
  std::memset(F.P[0].Data, 0, static_cast<size_t>(F.P[0].Width) * F.P[0].Height);
  for (int C = 1; C < 3; ++C)
    std::memset(F.P[C].Data, KernelSet::kClearChroma,
                static_cast<size_t>(F.P[C].Width) * F.P[C].Height);
}

bool setUpStores(int LumaW, int LumaH, int ChromaW, int ChromaH) {
  DecoderState &S = state();
  if (S.SlotCount < 3)
    releaseAllStores();
  const int Wanted[4] = {LumaW, LumaH, ChromaW, ChromaH};
  if (S.SlotCount >= 3 && std::memcmp(Wanted, S.CachedGeometry, sizeof Wanted) == 0)
    return true;
  releaseAllStores();
  std::memcpy(S.CachedGeometry, Wanted, sizeof Wanted);
  for (int Slot = 0; Slot < 3; ++Slot)
    if (!allocateStore(Slot)) {
      releaseAllStores();
      return false;
    }
  S.SlotCount = 3;
  S.OlderRef = 0;
  S.NewestRef = 1;
  S.BStore = 2;
  // The older reference is cleared too: a P picture that follows a skipped
  // I picture must not read uninitialised memory. So is the B store: a B
  // picture whose slices are lost shows it where they would have written.
  clearStore(S.Stores[S.NewestRef]);
  clearStore(S.Stores[S.OlderRef]);
  clearStore(S.Stores[S.BStore]);
  S.Current = S.OlderRef;
  for (int &P : S.Pending)
    P = 0;
  return true;
}

static void deliver(int Slot, int Type) {
  DecoderState &S = state();
  if (S.Discontinuity && Type != 1)
    return;
  outputPicture(Slot);
}

int flushNewestReference() {
  DecoderState &S = state();
  if (S.SlotCount < 3)
    return 0;
  int Type = S.Pending[S.NewestRef];
  if (!Type)
    return 0;
  deliver(S.NewestRef, Type);
  S.Pending[S.NewestRef] = 0;
  return Type;
}

void forgetPending() {
  DecoderState &S = state();
  S.OpenField = 0;
  S.Pending[S.NewestRef] = S.Pending[S.OlderRef] = S.Pending[S.BStore] = 0;
}

// Moves the cursor past a skipped picture's slices.
static bool skipped(int SkippedField) {
  DecoderState &S = state();
  S.Desc->skipped = SkippedField;
  findStartCode(false);
  return true;
}

bool decideSkip() {
  DecoderState &S = state();
  int Mask = S.Desc->decodeMask;
  int Type = S.PictureType;
  bool Skip;
  switch (Type) {
  case 1: Skip = !(Mask & 1); break;
  case 2: Skip = !(Mask & 2) || (S.Discontinuity && S.Pending[S.NewestRef] != 1); break;
  case 3: Skip = !(Mask & 4) || S.Discontinuity; break;
  default: Skip = true; break;
  }
  if (S.SlotCount < 3)
    Skip = true;
  if (!Skip)
    return false;
  if (Type == 1 || Type == 2) {
    int Flushed = flushNewestReference();
    S.Discontinuity = true;
    return skipped(Flushed ? 0 : 1);
  }
  return skipped(1);
}

void beginPicture() {
  DecoderState &S = state();
  // The second field of a frame goes into the store its first field began,
  // whose pending mark (the first field's type) stands for the frame.
  if (S.SecondField)
    return;
  if (S.PictureType == 3) {
    S.Current = S.BStore;
    S.Pending[S.BStore] = 3;
    return;
  }
  int Free = S.OlderRef;
  S.OlderRef = S.NewestRef;
  S.NewestRef = Free;
  S.Current = Free;
  S.Pending[Free] = S.PictureType;
}

// The slot endPicture delivers: known once beginPicture has run, since
// nothing it depends on changes while the picture is decoded. A first field
// delivers nothing: its frame is delivered when the second field ends.
static int deliveredSlot() {
  DecoderState &S = state();
  if (S.FieldPicture && !S.SecondField)
    return -1;
  if (S.PictureType == 3)
    return S.BStore;
  if (S.Pending[S.OlderRef])
    return S.OlderRef;
  if (S.TemporalReference == S.RunningCounter)
    return S.Current;
  return -1;
}

int shownSlot() {
  DecoderState &S = state();
  const int Slot = deliveredSlot();
  if (Slot < 0 || (S.Discontinuity && S.Pending[Slot] != 1))
    return -1;  // deliver() leaves it out
  return Slot;
}

int endPicture() {
  DecoderState &S = state();
  const int Slot = deliveredSlot();
  if (Slot < 0)
    return 0;
  const int Type = S.Pending[Slot];
  deliver(Slot, Type);
  S.Pending[Slot] = 0;
  return Type;
}

}  // namespace vdec
