// The class library's drag and drop and data transfer over the shell
// family's: AfxOleInit, COleDataSource (global-memory data a program
// offers by dragging or on the clipboard), COleDataObject (data a program
// is given: a drop or the clipboard) and COleDropTarget (a window that
// takes drops, its On* virtuals answering the effect). COleDropSource is
// the drag's default behaviour: Esc cancels, letting go of the button
// drops.
#pragma once

#include "platform/com/objbase.h"
#include "platform/mfc/wnd.h"
#include "platform/shell/dragdrop.h"

typedef DWORD DROPEFFECT;
typedef LONG SCODE; // as the COM family's automation header has it

// OleInitialize for the calling thread; FALSE when it failed.
TAVISK_PLATFORM_API BOOL AfxOleInit();

class TAVISK_PLATFORM_API COleDataObject {
public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject &) = delete;
  COleDataObject &operator=(const COleDataObject &) = delete;

  void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
  LPDATAOBJECT Detach();
  void Release();
  // The clipboard's data, copied now.
  BOOL AttachClipboard();

  BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  // A global memory block of this process holding the format's bytes,
  // which the caller frees; null when the data has no such format.
  HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
  void BeginEnumFormats();
  BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

  LPDATAOBJECT m_lpDataObject = nullptr;

private:
  BOOL m_bAutoRelease = TRUE;
  IEnumFORMATETC *m_lpEnumerator = nullptr;
};

class TAVISK_PLATFORM_API COleDropSource {
public:
  virtual ~COleDropSource() = default;
  // DRAGDROP_S_CANCEL on Esc, DRAGDROP_S_DROP once the button that began
  // the drag is up, else S_OK.
  virtual SCODE QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
  virtual SCODE GiveFeedback(DROPEFFECT dropEffect);
};

class TAVISK_PLATFORM_API COleDataSource {
public:
  COleDataSource();
  virtual ~COleDataSource();
  COleDataSource(const COleDataSource &) = delete;
  COleDataSource &operator=(const COleDataSource &) = delete;

  // The source takes the block and frees it.
  void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
  void Empty();
  // Runs the drag until it drops or is cancelled: the effect the target
  // chose, DROPEFFECT_NONE when cancelled or dropped on nothing.
  DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT lpRectStartDrag = nullptr, COleDropSource *pDropSource = nullptr);
  // Puts the data on the clipboard.
  void SetClipboard();
  static void FlushClipboard();
  LPDATAOBJECT GetInterface() const { return Data; }

private:
  IDataObject *Data = nullptr;
};

class TAVISK_PLATFORM_API COleDropTarget {
public:
  COleDropTarget();
  virtual ~COleDropTarget();
  COleDropTarget(const COleDropTarget &) = delete;
  COleDropTarget &operator=(const COleDropTarget &) = delete;

  // FALSE when the window is not this process's or already takes drops.
  BOOL Register(CWnd *pWnd);
  virtual void Revoke();

  // Points are in pWnd's client coordinates. The default takes nothing.
  virtual DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave(CWnd *pWnd);
  // dropEffect is what the last OnDragOver answered; TRUE when taken.
  virtual BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point);
  // (DROPEFFECT)-1 (the default) lets OnDrop decide.
  virtual DROPEFFECT OnDropEx(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropDefault,
                              DROPEFFECT dropList, CPoint point);

  HWND m_hWnd = nullptr;

private:
  struct Adapter;
  Adapter *Target;
};
