// The class library's wrappers of the common controls that hold a value
// in a range: the trackbar (CSliderCtrl), the up-down control
// (CSpinButtonCtrl) and the progress bar (CProgressCtrl). Each is a CWnd
// whose calls are the control's messages.
#pragma once

#include "platform/comctl/init.h"
#include "platform/comctl/progress.h"
#include "platform/comctl/trackbar.h"
#include "platform/comctl/updown.h"
#include "platform/mfc/wnd.h"

class TAVISK_PLATFORM_API CSliderCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetPos() const { return static_cast<int>(call(TBM_GETPOS)); }
  void SetPos(int nPos) { call(TBM_SETPOS, TRUE, nPos); }
  int GetRangeMin() const { return static_cast<int>(call(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(call(TBM_GETRANGEMAX)); }
  void GetRange(int &nMin, int &nMax) const { nMin = GetRangeMin(), nMax = GetRangeMax(); }
  // The minimum goes first with redraw off, so the control is asked to repaint at most once, by
  // the second message, when both ends are in place.
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) {
    call(TBM_SETRANGEMIN, FALSE, nMin);
    call(TBM_SETRANGEMAX, bRedraw, nMax);
  }
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { call(TBM_SETRANGEMIN, bRedraw, nMin); }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { call(TBM_SETRANGEMAX, bRedraw, nMax); }
  int GetPageSize() const { return static_cast<int>(call(TBM_GETPAGESIZE)); }
  // The size travels in lParam with wParam unused; the answer is the page size in force before the
  // call.
  int SetPageSize(int nSize) { return static_cast<int>(call(TBM_SETPAGESIZE, 0, nSize)); }
  int GetLineSize() const { return static_cast<int>(call(TBM_GETLINESIZE)); }
  int SetLineSize(int nSize) { return static_cast<int>(call(TBM_SETLINESIZE, 0, nSize)); }
  void SetTicFreq(int nFreq) { call(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
  // The LRESULT is compared with 0 rather than cast, so a nonzero answer becomes exactly TRUE.
  BOOL SetTic(int nTic) { return call(TBM_SETTIC, 0, nTic) != 0; }
  void ClearTics(BOOL bRedraw = FALSE) { call(TBM_CLEARTICS, bRedraw); }
  UINT GetNumTics() const { return static_cast<UINT>(call(TBM_GETNUMTICS)); }
  // Both ends share one LPARAM, so MAKELPARAM keeps 16 bits of each: 70000 would arrive as 4464.
  // Keep selections within that width. The FALSE leaves out the repaint.
  void SetSelection(int nMin, int nMax) { call(TBM_SETSEL, FALSE, MAKELPARAM(nMin, nMax)); }
  void ClearSel(BOOL bRedraw = FALSE) { call(TBM_CLEARSEL, bRedraw); }

private:
  // Needs a window attached in m_hWnd. SendMessage returns after the control has handled the
  // message, so results can be used at once. It is const because it changes the control and not
  // the object, which lets the getters use it.
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};

class TAVISK_PLATFORM_API CSpinButtonCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  // The position; with pbError, whether the control could give one.
  int GetPos32(BOOL *pbError = nullptr) const {
    // The caller's pointer goes straight through as lParam, and the control writes the flag before
    // the send returns. Null means the caller does not ask.
    return static_cast<int>(call(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(pbError)));
  }
  int SetPos32(int nPos) { return static_cast<int>(call(UDM_SETPOS32, 0, nPos)); }
  // Goes by the 32-bit message, so the result is the bare position; the older UDM_GETPOS packs an
  // error flag into the high word, which callers would have to strip.
  int GetPos() const { return GetPos32(); }
  int SetPos(int nPos) { return SetPos32(nPos); }
  void GetRange32(int &nLower, int &nUpper) const {
    // The control writes both limits through these addresses during the send, so the references
    // need to stay valid only for this call.
    call(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
  }
  // A negative lower limit survives the cast: -5 is sign-extended into WPARAM, and its low 32 bits
  // read as int are -5 again.
  void SetRange32(int nLower, int nUpper) { call(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  void SetRange(int nLower, int nUpper) { SetRange32(nLower, nUpper); }
  // If no object is bound to the buddy's window, the result is a temporary wrapper that goes at
  // the next idle, so don't store it.
  CWnd *GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(call(UDM_GETBUDDY))); }
  // Null takes the buddy away. The result wraps the previous buddy, under the same lifetime limit
  // as in GetBuddy.
  CWnd *SetBuddy(CWnd *pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        call(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->GetSafeHwnd() : nullptr))));
  }
  int GetBase() const { return static_cast<int>(call(UDM_GETBASE)); }
  int SetBase(int nBase) { return static_cast<int>(call(UDM_SETBASE, static_cast<WPARAM>(nBase))); }

private:
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};

class TAVISK_PLATFORM_API CProgressCtrl : public CWnd {
public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  void SetRange32(int nLower, int nUpper) { call(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  // The shorts widen to int without loss, sign included, so one message serves both forms.
  void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
  void GetRange(int &nLower, int &nUpper) const {
    PBRANGE Range{};
    // With an address in lParam the control fills in both limits, so the returned limit, which
    // wParam would choose, is ignored. The structure starts zeroed, so a window that does not
    // answer yields 0 and 0.
    call(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&Range));
    nLower = Range.iLow, nUpper = Range.iHigh;
  }
  int GetPos() const { return static_cast<int>(call(PBM_GETPOS)); }
  // Each returns the position before the call.
  int SetPos(int nPos) { return static_cast<int>(call(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  int OffsetPos(int nPos) { return static_cast<int>(call(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
  // The answer here is the previous step increment, not a position.
  int SetStep(int nStep) { return static_cast<int>(call(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
  // Advances by the increment kept in the control, the one SetStep changes.
  int StepIt() { return static_cast<int>(call(PBM_STEPIT)); }

private:
  LRESULT call(UINT Message, WPARAM W = 0, LPARAM L = 0) const { return ::SendMessage(m_hWnd, Message, W, L); }
};
