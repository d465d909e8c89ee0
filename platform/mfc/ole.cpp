/*
 * Moves data between programs by drag and drop and the clipboard. A COleDataSource fills a data
 * object with memory blocks and hands it to a drag or to the clipboard; a COleDataObject reads
 * such an object on the receiving side, either owning its reference or borrowing it. During a
 * drag, SourceAdapter passes the loop's questions to a COleDropSource, and COleDropTarget::Adapter
 * passes enter, over, leave and drop to the virtuals of the registered target. AfxOleInit has to
 * succeed on a thread before it starts a drag or registers a target.
 */
#include "platform/mfc/ole.h"

#include <cstring>

BOOL AfxOleInit() { return SUCCEEDED(OleInitialize(nullptr)); }

// ---- COleDataObject -----------------------------------------------------------------------

void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
  // Release resets m_bAutoRelease to TRUE, so the new flag has to be stored after it. With FALSE
  // the object is only borrowed, and its owner must keep it alive while it is attached.
  Release();
  m_lpDataObject = lpDataObject;
  m_bAutoRelease = bAutoRelease;
}

LPDATAOBJECT COleDataObject::Detach() {
  // The enumerator belongs to the object being given up; kept, it would let GetNextFormat go on
  // listing the old formats. The data reference is not released but passes to the caller.
  if (m_lpEnumerator) {
    m_lpEnumerator->Release();
    m_lpEnumerator = nullptr;
  }
  LPDATAOBJECT Data = m_lpDataObject;
  m_lpDataObject = nullptr;
  return Data;
}

void COleDataObject::Release() {
  // Decides whether the detached reference is given back: one from AttachClipboard is, one lent by
  // a drag is not. Detach nulls the pointer, so a second Release does nothing.
  const BOOL Owned = m_bAutoRelease;
  if (LPDATAOBJECT Data = Detach(); Data && Owned)
    Data->Release();
  m_bAutoRelease = TRUE;
}

BOOL COleDataObject::AttachClipboard() {
  LPDATAOBJECT Data = nullptr;
  if (FAILED(OleGetClipboard(&Data)) || !Data)
    return FALSE;
  // OleGetClipboard hands over a reference that must be given back, hence TRUE. After a failure
  // above, whatever was attached before stays attached.
  Attach(Data, TRUE);
  return TRUE;
}

static FORMATETC globalFormat(CLIPFORMAT Format, LPFORMATETC Given) {
  // A given description replaces the default whole, and Format is then ignored. The default asks
  // for the full content, lindex -1, as global memory.
  if (Given)
    return *Given;
  return FORMATETC{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  FORMATETC F = globalFormat(cfFormat, lpFormatEtc);
  return m_lpDataObject && m_lpDataObject->QueryGetData(&F) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
  FORMATETC F = globalFormat(cfFormat, lpFormatEtc);
  return m_lpDataObject && lpStgMedium && m_lpDataObject->GetData(&F, lpStgMedium) == S_OK;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
  STGMEDIUM Medium{};
  if (!GetData(cfFormat, &Medium, lpFormatEtc))
    return nullptr;
  // The caller's lpFormatEtc may have asked for another medium, such as a stream. It holds no
  // HGLOBAL to return, so it is freed.
  if (Medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&Medium);
    return nullptr;
  }
  if (!Medium.pUnkForRelease)
    return Medium.hGlobal; // the block is ours already
  // The block belongs to the object: the caller gets a copy of its own.
  const SIZE_T Size = GlobalSize(Medium.hGlobal);
  HGLOBAL Copy = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (Copy) {
    const void *From = GlobalLock(Medium.hGlobal);
    void *To = GlobalLock(Copy);
    if (From && To && Size)
      std::memcpy(To, From, Size);
    GlobalUnlock(Copy);
    GlobalUnlock(Medium.hGlobal);
  }
  ReleaseStgMedium(&Medium);
  return Copy;
}

void COleDataObject::BeginEnumFormats() {
  // Starts the listing again from the first format. Call this before GetNextFormat, which answers
  // FALSE without an enumerator.
  if (m_lpEnumerator) {
    m_lpEnumerator->Release();
    m_lpEnumerator = nullptr;
  }
  if (m_lpDataObject)
    m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
  ULONG Fetched = 0;
  return m_lpEnumerator && lpFormatEtc && m_lpEnumerator->Next(1, lpFormatEtc, &Fetched) == S_OK &&
         Fetched == 1;
}

// ---- COleDropSource -----------------------------------------------------------------------

SCODE COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
  // Esc wins over the buttons. Otherwise the drag goes on while either button is down: with only
  // Ctrl held the state is 8, 8 & (1 | 2) is 0, and the data is dropped.
  if (bEscapePressed)
    return DRAGDROP_S_CANCEL;
  return (dwKeyState & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

namespace {

// The drop source the drag loop calls, handing on to a COleDropSource.
class SourceAdapter final : public IDropSource {
public:
  explicit SourceAdapter(COleDropSource &Source) : Source(Source) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropSource)) {
      *Object = static_cast<IDropSource *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the drag.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD Keys) override {
    return Source.QueryContinueDrag(Escape, Keys);
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override { return Source.GiveFeedback(Effect); }

private:
  COleDropSource &Source;
};

} // namespace

// ---- COleDataSource -----------------------------------------------------------------------

COleDataSource::COleDataSource() : Data(tavisk::shell::createDataObject()) {}

COleDataSource::~COleDataSource() {
  if (Data)
    Data->Release();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
  FORMATETC F = globalFormat(cfFormat, lpFormatEtc);
  STGMEDIUM Medium{};
  Medium.tymed = TYMED_HGLOBAL;
  Medium.hGlobal = hGlobal;
  // TRUE makes the data object the block's owner if it accepts it. The caller must not use or free
  // hGlobal after this call, whatever the outcome.
  if (!Data || Data->SetData(&F, &Medium, TRUE) != S_OK)
    GlobalFree(hGlobal); // the block was given to us either way
}

void COleDataSource::Empty() {
  // Only this source's reference goes: a clipboard still holding the old object keeps it and its
  // data.
  if (Data)
    Data->Release();
  Data = tavisk::shell::createDataObject();
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT, COleDropSource *pDropSource) {
  COleDropSource Default;
  SourceAdapter Source(pDropSource ? *pDropSource : Default);
  DWORD Effect = DROPEFFECT_NONE;
  // A cancelled drag answers DRAGDROP_S_CANCEL, so Effect counts only after a real drop.
  if (!Data || ::DoDragDrop(Data, &Source, dwEffects, &Effect) != DRAGDROP_S_DROP)
    return DROPEFFECT_NONE;
  return Effect;
}

void COleDataSource::SetClipboard() { OleSetClipboard(Data); }

void COleDataSource::FlushClipboard() { OleFlushClipboard(); }

// ---- COleDropTarget -----------------------------------------------------------------------

// The drop target the drag machinery calls, handing on to the virtuals with
// the data wrapped and the point made the window's.
struct COleDropTarget::Adapter final : IDropTarget {
  explicit Adapter(COleDropTarget &Owner) : Owner(Owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropTarget)) {
      *Object = static_cast<IDropTarget *>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The COleDropTarget owns it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *Data, DWORD Keys, POINTL Point, DWORD *Effect) override {
    if (!Effect)
      return E_INVALIDARG;
    // DragOver is given no data object, so Entered keeps this one, borrowed, until DragLeave or
    // Drop.
    Entered.Attach(Data, FALSE);
    // On entry *Effect holds what the source permits, and the mask keeps the answer within it. If
    // copy and move are allowed (1 | 2 = 3) and the virtual answers link (4), 4 & 3 gives
    // DROPEFFECT_NONE.
    Allowed = *Effect;
    *Effect = Last = Owner.OnDragEnter(window(), &Entered, Keys, client(Point)) & Allowed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD Keys, POINTL Point, DWORD *Effect) override {
    if (!Effect)
      return E_INVALIDARG;
    Allowed = *Effect;
    *Effect = Last = Owner.OnDragOver(window(), &Entered, Keys, client(Point)) & Allowed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    Owner.OnDragLeave(window());
    Entered.Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject *Data, DWORD Keys, POINTL Point, DWORD *Effect) override {
    if (!Effect)
      return E_INVALIDARG;
    COleDataObject Dropped;
    Dropped.Attach(Data, FALSE);
    const DWORD List = *Effect;
    const CPoint At = client(Point);
    // The keys at the drop decide once more, as a last move would.
    const DROPEFFECT Default = Owner.OnDragOver(window(), &Dropped, Keys, At) & List;
    DROPEFFECT Done = Owner.OnDropEx(window(), &Dropped, Default, List, At);
    // Tested before the mask below, because -1 has all bits set and -1 & 3 would read as copy plus
    // move. OnDrop is asked only when Default is not DROPEFFECT_NONE, and its FALSE turns the
    // result into none.
    if (Done == static_cast<DROPEFFECT>(-1))
      Done = Default != DROPEFFECT_NONE && Owner.OnDrop(window(), &Dropped, Default, At) ? Default
                                                                                          : DROPEFFECT_NONE;
    *Effect = Done & List;
    Entered.Release();
    return S_OK;
  }

  CWnd *window() const { return CWnd::FromHandle(Owner.m_hWnd); }
  CPoint client(POINTL Point) const {
    POINT P{Point.x, Point.y};
    ::ScreenToClient(Owner.m_hWnd, &P);
    return CPoint(P);
  }

  COleDropTarget &Owner;
  COleDataObject Entered;
  DWORD Allowed = 0;
  DROPEFFECT Last = DROPEFFECT_NONE;
};

COleDropTarget::COleDropTarget() : Target(new Adapter(*this)) {}

COleDropTarget::~COleDropTarget() {
  // The registration still points at Target, so it has to end before the adapter is deleted.
  Revoke();
  delete Target;
}

BOOL COleDropTarget::Register(CWnd *pWnd) {
  HWND Window = pWnd ? pWnd->GetSafeHwnd() : nullptr;
  // One target serves one window at a time, so call Revoke before registering another. m_hWnd is
  // set only on success, which leaves Revoke nothing to undo after a failure.
  if (!Window || m_hWnd || RegisterDragDrop(Window, Target) != S_OK)
    return FALSE;
  m_hWnd = Window;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd)
    return;
  RevokeDragDrop(m_hWnd);
  m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }

DROPEFFECT COleDropTarget::OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }

void COleDropTarget::OnDragLeave(CWnd *) {}

BOOL COleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }

DROPEFFECT COleDropTarget::OnDropEx(CWnd *, COleDataObject *, DROPEFFECT, DROPEFFECT, CPoint) {
  return static_cast<DROPEFFECT>(-1);
}
