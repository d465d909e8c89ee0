/*
 * Keeps one list per thread of the wrapper objects that FromHandle hands out for raw handles. A
 * request scans the list for a wrapper with the same handle and a fitting type, and makes,
 * attaches and stores a new one if none is found, so repeated requests give the same pointer until
 * the list is cleared. Window wrappers are made by the tempWindow template, which reaches the list
 * through findTempWindow and keepTempWindow. AfxDeleteTempObjects ends the life of the calling
 * thread's wrappers.
 */
#include "platform/mfc/temp_objects.h"

#include "platform/mfc/controls.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/list_controls.h"
#include "platform/mfc/menu.h"

#include <vector>

namespace {

// The thread's temporary wrappers. Each is detached before it is deleted,
// so its handle, which it never owned, is left alone.
struct TempObjects {
  std::vector<std::unique_ptr<CWnd>> Windows;
  std::vector<std::unique_ptr<CDC>> Dcs;
  std::vector<std::unique_ptr<CGdiObject>> GdiObjects;
  std::vector<std::unique_ptr<CImageList>> ImageLists;

  ~TempObjects() { clear(); }
  // Detaching comes before the vectors are emptied, because a wrapper destroyed with its handle
  // still attached would take the window or GDI object with it. Pointers handed out earlier dangle
  // after this.
  void clear() {
    for (auto &W : Windows)
      W->Detach();
    for (auto &D : Dcs)
      D->Detach();
    for (auto &G : GdiObjects)
      G->Detach();
    for (auto &L : ImageLists)
      L->Detach();
    ImageLists.clear();
    Windows.clear();
    Dcs.clear();
    GdiObjects.clear();
  }
};

// Being thread_local, the lists need no lock, and a thread's exit clears its own through the
// destructor.
thread_local TempObjects Temps;

template <class T> T *tempGdiObject(HGDIOBJ Handle) {
  if (!Handle)
    return nullptr;
  // One handle can have several wrappers. If a pen was first asked for as a CGdiObject, that
  // wrapper fails the cast to CPen and a second one is made; a later CGdiObject request still
  // finds the first.
  for (auto &G : Temps.GdiObjects)
    if (G->m_hObject == Handle)
      if (T *Object = dynamic_cast<T *>(G.get()))
        return Object;
  auto Made = std::make_unique<T>();
  Made->Attach(Handle);
  T *Object = Made.get();
  Temps.GdiObjects.push_back(std::move(Made));
  return Object;
}

} // namespace

namespace tavisk::mfc {

// The type test comes in as a function pointer so that the template can name T while the list
// stays private to this source file.
CWnd *findTempWindow(HWND Window, bool (*IsKind)(CWnd *)) {
  for (auto &W : Temps.Windows)
    if (W->m_hWnd == Window && IsKind(W.get()))
      return W.get();
  return nullptr;
}

// Takes ownership, so a caller that still needs the object must take its raw pointer before the
// move.
void keepTempWindow(std::unique_ptr<CWnd> Object) { Temps.Windows.push_back(std::move(Object)); }

CWnd *windowArg(HWND Window) { return CWnd::FromHandle(Window); }

CScrollBar *scrollBarArg(HWND Window) { return tempWindow<CScrollBar>(Window); }

CDC *dcArg(HDC Dc) { return CDC::FromHandle(Dc); }

CMenu *menuArg(HMENU Menu) { return CMenu::FromHandle(Menu); }

} // namespace tavisk::mfc

void AfxDeleteTempObjects() { Temps.clear(); }

CDC *CDC::FromHandle(HDC hDC) {
  if (!hDC)
    return nullptr;
  for (auto &D : Temps.Dcs)
    if (D->m_hDC == hDC)
      return D.get();
  auto Made = std::make_unique<CDC>();
  Made->Attach(hDC);
  // Taken before the move, which leaves Made empty.
  CDC *Object = Made.get();
  Temps.Dcs.push_back(std::move(Made));
  return Object;
}

CGdiObject *CGdiObject::FromHandle(HGDIOBJ hObject) { return tempGdiObject<CGdiObject>(hObject); }
CPen *CPen::FromHandle(HPEN hPen) { return tempGdiObject<CPen>(hPen); }
CBrush *CBrush::FromHandle(HBRUSH hBrush) { return tempGdiObject<CBrush>(hBrush); }
CFont *CFont::FromHandle(HFONT hFont) { return tempGdiObject<CFont>(hFont); }
CBitmap *CBitmap::FromHandle(HBITMAP hBitmap) { return tempGdiObject<CBitmap>(hBitmap); }

CImageList *CImageList::FromHandle(HIMAGELIST hImageList) {
  if (!hImageList)
    return nullptr;
  for (auto &L : Temps.ImageLists)
    if (L->m_hImageList == hImageList)
      return L.get();
  auto Made = std::make_unique<CImageList>();
  Made->Attach(hImageList);
  CImageList *List = Made.get();
  Temps.ImageLists.push_back(std::move(Made));
  return List;
}
