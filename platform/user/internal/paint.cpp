#include "platform/user/internal/paint.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/user.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace tavisk::user {

namespace {

LONG width(const RECT &R) { return R.right - R.left; }
LONG height(const RECT &R) { return R.bottom - R.top; }

bool emptyRegion(HRGN R) {
  RECT Box;
  return !R || GetRgnBox(R, &Box) == NULLREGION;
}

// The parent of a child window, from this process's records (children live
// in their parent's process); null for a top-level window. Process lock held.
std::shared_ptr<Window> parentLocked(const Window &W) {
  if (!W.Child)
    return nullptr;
  ProcessState &P = processState();
  auto It = P.Windows.find(handleValue(W.Parent));
  return It == P.Windows.end() ? nullptr : It->second;
}

// Top-level windows and layered children paint into surfaces of their own;
// a layered child's is laid over its parent's when the window is rendered.
bool ownsSurface(const Window &W) { return !W.Child || (W.ExStyle & WS_EX_LAYERED); }

std::shared_ptr<Window> topLocked(std::shared_ptr<Window> W) {
  for (int Depth = 0; W && !ownsSurface(*W) && Depth < 1000; ++Depth) {
    std::shared_ptr<Window> Up = parentLocked(*W);
    if (!Up)
      break;
    W = Up;
  }
  return W;
}

// Offset of a window's top-left corner (or its client area's) on its
// top-level window's surface. Process lock held.
POINT offsetLocked(const Window &W, bool Client) {
  POINT At{Client ? W.Client.left : 0, Client ? W.Client.top : 0};
  const Window *Cur = &W;
  std::shared_ptr<Window> Up;
  for (int Depth = 0; !ownsSurface(*Cur) && Depth < 1000; ++Depth) {
    Up = parentLocked(*Cur);
    if (!Up)
      break;
    At.x += Cur->Rect.left + Up->Client.left;
    At.y += Cur->Rect.top + Up->Client.top;
    Cur = Up.get();
  }
  return At;
}

// Whether a window and every window above it is shown, and its top-level
// window is not minimised: a minimised window shows its frame only, and
// nothing inside it shows. Process lock held.
bool showingLocked(const Window &W) {
  const Window *Cur = &W;
  std::shared_ptr<Window> Up;
  for (int Depth = 0; Depth < 1000; ++Depth) {
    if (!(Cur->Style & WS_VISIBLE))
      return false;
    if (!Cur->Child)
      return Cur == &W || !(Cur->Style & WS_MINIMIZE);
    Up = parentLocked(*Cur);
    if (!Up)
      return false;
    Cur = Up.get();
  }
  return false;
}

HRGN rectRegion(LONG L, LONG T, LONG R, LONG B) { return CreateRectRgn(L, T, R, B); }

void subtractRect(HRGN From, LONG L, LONG T, LONG R, LONG B) {
  HRGN Cut = rectRegion(L, T, R, B);
  CombineRgn(From, From, Cut, RGN_DIFF);
  DeleteObject(Cut);
}

void intersectRect(HRGN With, LONG L, LONG T, LONG R, LONG B) {
  HRGN Cut = rectRegion(L, T, R, B);
  CombineRgn(With, With, Cut, RGN_AND);
  DeleteObject(Cut);
}

// Cuts a window's own shape (SetWindowRgn) out of a surface region.
void applyShape(HRGN Region, const Window &W) {
  if (!W.Shape)
    return;
  POINT At = offsetLocked(W, false);
  HRGN Shape = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(Shape, W.Shape, nullptr, RGN_COPY);
  OffsetRgn(Shape, At.x, At.y);
  CombineRgn(Region, Region, Shape, RGN_AND);
  DeleteObject(Shape);
}

// The visible part of a window on its top-level window's surface: its
// client area (or whole window), inside every parent's client area and
// shape, less its shown children when it clips them and its shown siblings
// above it when it clips those. Process lock held.
HRGN visibleLocked(const Window &W, bool WholeWindow) {
  ProcessState &P = processState();
  POINT At = offsetLocked(W, !WholeWindow);
  const RECT &Area = WholeWindow ? RECT{0, 0, width(W.Rect), height(W.Rect)} : W.Client;
  HRGN R = rectRegion(At.x, At.y, At.x + width(Area), At.y + height(Area));
  applyShape(R, W);
  const Window *Cur = &W;
  std::shared_ptr<Window> Up;
  for (int Depth = 0; !ownsSurface(*Cur) && Depth < 1000; ++Depth) {
    Up = parentLocked(*Cur);
    if (!Up)
      break;
    POINT C = offsetLocked(*Up, true);
    intersectRect(R, C.x, C.y, C.x + width(Up->Client), C.y + height(Up->Client));
    applyShape(R, *Up);
    Cur = Up.get();
  }
  for (const auto &[Handle, Other] : P.Windows) {
    if (!Other->Child || !(Other->Style & WS_VISIBLE) || Other.get() == &W || ownsSurface(*Other))
      continue;
    // A minimised window's children do not show, so they cut nothing.
    const bool MyChild = Other->Parent == W.Handle && (W.Style & WS_CLIPCHILDREN) &&
                         (W.Child || !(W.Style & WS_MINIMIZE));
    const bool SiblingAbove = W.Child && Other->Parent == W.Parent &&
                              (W.Style & WS_CLIPSIBLINGS) && Other->Seq > W.Seq;
    if (!MyChild && !SiblingAbove)
      continue;
    POINT O = offsetLocked(*Other, false);
    subtractRect(R, O.x, O.y, O.x + width(Other->Rect), O.y + height(Other->Rect));
  }
  return R;
}

std::vector<std::shared_ptr<Window>> childrenLocked(const Window &W) {
  std::vector<std::shared_ptr<Window>> Out;
  for (const auto &[Handle, Other] : processState().Windows)
    if (Other->Child && Other->Parent == W.Handle)
      Out.push_back(Other);
  return Out;
}

// Paints pending for the process: a quick way for the queues to skip the
// search when there is nothing to paint.
std::atomic<int> &updatesPending() {
  static std::atomic<int> Count{0};
  return Count;
}

void setUpdateLocked(Window &W, HRGN Region) {
  const bool Had = W.Update != nullptr;
  if (W.Update)
    DeleteObject(W.Update);
  W.Update = Region;
  if (Had != (Region != nullptr))
    updatesPending() += Region ? 1 : -1;
}

void wakeOwner(const Window &W) {
  if (auto Q = W.Queue.lock()) {
    {
      std::lock_guard<std::mutex> Guard(Q->Lock);
      Q->Changed = true;
    }
    Q->wake();
  }
}

void invalidateLocked(Window &W, HRGN Area, bool Erase, bool Children, bool Frame) {
  if (!W.Redraw)
    return;
  HRGN Client = rectRegion(0, 0, width(W.Client), height(W.Client));
  CombineRgn(Client, Client, Area, RGN_AND);
  if (Frame)
    W.FrameUpdate = true;
  if (!emptyRegion(Client)) {
    if (W.Update) {
      CombineRgn(W.Update, W.Update, Client, RGN_OR);
      DeleteObject(Client);
    } else {
      setUpdateLocked(W, Client);
    }
    W.EraseUpdate = W.EraseUpdate || Erase;
  } else {
    DeleteObject(Client);
  }
  if (!Children || (W.Style & WS_CLIPCHILDREN))
    return;
  for (const std::shared_ptr<Window> &C : childrenLocked(W)) {
    // The part over the child, in the child's client coordinates.
    HRGN Part = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(Part, Area, nullptr, RGN_COPY);
    OffsetRgn(Part, -(C->Rect.left + C->Client.left), -(C->Rect.top + C->Client.top));
    invalidateLocked(*C, Part, Erase, true, Frame);
    DeleteObject(Part);
  }
}

} // namespace

std::shared_ptr<Window> topOf(const std::shared_ptr<Window> &W) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  return topLocked(W);
}

POINT surfaceOffset(const std::shared_ptr<Window> &W, bool Client) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  return offsetLocked(*W, Client);
}

void invalidateOwn(const std::shared_ptr<Window> &W, const RECT *Rect, HRGN Region, bool Erase,
                   bool Children, bool Frame) {
  ProcessState &P = processState();
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    // Redrawing off: nothing becomes invalid, so no region is worth making.
    if (!W->Redraw)
      return;
    HRGN Area = Rect     ? rectRegion(Rect->left, Rect->top, Rect->right, Rect->bottom)
                : Region ? CreateRectRgn(0, 0, 0, 0)
                         : rectRegion(0, 0, width(W->Client), height(W->Client));
    if (!Rect && Region)
      CombineRgn(Area, Region, nullptr, RGN_COPY);
    invalidateLocked(*W, Area, Erase, Children, Frame);
    DeleteObject(Area);
  }
  wakeOwner(*W);
}

void exposeTree(const std::shared_ptr<Window> &W) {
  std::vector<std::shared_ptr<Window>> Tree{W};
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    // Breadth first; the bound only guards against a window listed as its
    // own descendant.
    for (size_t I = 0; I < Tree.size() && I < 100000; ++I) {
      Window &Cur = *Tree[I];
      HRGN All = rectRegion(0, 0, width(Cur.Client), height(Cur.Client));
      invalidateLocked(Cur, All, true, false, true);
      DeleteObject(All);
      for (std::shared_ptr<Window> &C : childrenLocked(Cur))
        Tree.push_back(std::move(C));
    }
  }
  for (const std::shared_ptr<Window> &Each : Tree)
    wakeOwner(*Each);
}

void exposeUnder(const std::shared_ptr<Window> &W) {
  std::shared_ptr<Window> Parent;
  RECT Was;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Parent = parentLocked(*W);
    Was = W->Rect;
  }
  // What the window covered shows again: its parent and the siblings it lay
  // over (a dropped list over a dialog's buttons).
  if (Parent)
    invalidateOwn(Parent, &Was, nullptr, true, true);
}

void validateOwn(const std::shared_ptr<Window> &W, const RECT *Rect, HRGN Region) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  if (!W->Update)
    return;
  if (!Rect && !Region) {
    setUpdateLocked(*W, nullptr);
    W->EraseUpdate = false;
    return;
  }
  HRGN Area = Rect ? rectRegion(Rect->left, Rect->top, Rect->right, Rect->bottom)
                   : CreateRectRgn(0, 0, 0, 0);
  if (!Rect)
    CombineRgn(Area, Region, nullptr, RGN_COPY);
  CombineRgn(W->Update, W->Update, Area, RGN_DIFF);
  DeleteObject(Area);
  if (emptyRegion(W->Update)) {
    setUpdateLocked(*W, nullptr);
    W->EraseUpdate = false;
  }
}

HWND paintDue(int32_t Tid, HWND Filter) {
  if (updatesPending().load() == 0)
    return nullptr;
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto due = [Tid](const Window &W) {
    return W.Tid == Tid && (W.Update || W.FrameUpdate) && showingLocked(W);
  };
  for (const auto &[Handle, W] : P.Windows) {
    if (!due(*W))
      continue;
    // A parent paints before its children: what it draws lies beneath.
    std::shared_ptr<Window> Pick = W;
    for (std::shared_ptr<Window> Up = parentLocked(*W); Up; Up = parentLocked(*Up))
      if (due(*Up))
        Pick = Up;
    if (Filter) {
      bool Under = false;
      for (std::shared_ptr<Window> Up = Pick; Up && !Under; Up = parentLocked(*Up))
        Under = Up->Handle == Filter;
      if (!Under)
        continue;
    }
    return Pick->Handle;
  }
  return nullptr;
}

void paintNow(const std::shared_ptr<Window> &W, bool Children) {
  bool Due;
  std::vector<std::shared_ptr<Window>> Kids;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Due = (W->Update || W->FrameUpdate) && showingLocked(*W);
    if (Children)
      Kids = childrenLocked(*W);
  }
  if (Due)
    callWindow(W, WM_PAINT, 0, 0);
  for (const std::shared_ptr<Window> &K : Kids)
    if (K->Tid == currentTid())
      paintNow(K, true);
}

HBITMAP surfaceOf(const std::shared_ptr<Window> &Top) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  // A minimised window's surface is its minimised frame: what was inside it
  // is painted again when it is restored.
  LONG W = std::max<LONG>(width(Top->Rect), 1), H = std::max<LONG>(height(Top->Rect), 1);
  BITMAP Info{};
  if (Top->Surface && GetObject(Top->Surface, sizeof Info, &Info) &&
      (Info.bmWidth == W && Info.bmHeight == H))
    return Top->Surface;
  HBITMAP Fresh = CreateBitmap(W, H, 1, 32, nullptr);
  if (!Fresh)
    return Top->Surface;
  HDC To = CreateCompatibleDC(nullptr);
  HGDIOBJ OldTo = SelectObject(To, Fresh);
  HBRUSH Face = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
  RECT All{0, 0, W, H};
  FillRect(To, &All, Face);
  DeleteObject(Face);
  if (Top->Surface) {
    // What was painted stays where it was; the DCs move to the new surface.
    HDC From = CreateCompatibleDC(nullptr);
    HGDIOBJ OldFrom = SelectObject(From, Top->Surface);
    if (OldFrom)
      BitBlt(To, 0, 0, W, H, From, 0, 0, SRCCOPY);
    SelectObject(From, OldFrom);
    DeleteDC(From);
  }
  SelectObject(To, OldTo);
  DeleteDC(To);
  if (Top->Surface && !DeleteObject(Top->Surface)) {
    // Still in a DC handed out earlier: it goes when that DC does.
  }
  Top->Surface = Fresh;
  return Fresh;
}

HDC windowDc(const std::shared_ptr<Window> &W, bool WholeWindow, HRGN Limit) {
  std::shared_ptr<Window> Top = topOf(W);
  if (!Top)
    return nullptr;
  HBITMAP Surface = surfaceOf(Top);
  std::lock_guard<std::mutex> Guard(processState().Lock);
  HRGN Visible = visibleLocked(*W, WholeWindow);
  POINT Origin = offsetLocked(*W, !WholeWindow);
  if (Limit) {
    HRGN Part = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(Part, Limit, nullptr, RGN_COPY);
    OffsetRgn(Part, Origin.x, Origin.y);
    CombineRgn(Visible, Visible, Part, RGN_AND);
    DeleteObject(Part);
  }
  HDC Dc = gdi::createSurfaceDc(Surface, Origin, Visible);
  DeleteObject(Visible);
  if (Dc)
    W->OpenDcs.push_back(Dc);
  return Dc;
}

bool releaseWindowDc(const std::shared_ptr<Window> &W, HDC Dc) {
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    auto It = std::find(W->OpenDcs.begin(), W->OpenDcs.end(), Dc);
    if (It == W->OpenDcs.end())
      return false;
    W->OpenDcs.erase(It);
  }
  DeleteDC(Dc);
  return true;
}

void dropPaintState(Window &W) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  // A DC of a gone window is no longer a DC.
  for (HDC Dc : W.OpenDcs)
    DeleteDC(Dc);
  W.OpenDcs.clear();
  setUpdateLocked(W, nullptr);
  if (W.Shape)
    DeleteObject(W.Shape);
  W.Shape = nullptr;
  if (W.Surface)
    DeleteObject(W.Surface);
  W.Surface = nullptr;
}

} // namespace tavisk::user
