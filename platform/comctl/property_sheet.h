// Tab control, property sheets and wizards, and the property pages of
// in-process components.
//
// A property sheet is a dialog of its own: its pages are child dialogs made
// from templates (by id in a module's resources, or from memory), shown one
// at a time above a tab control (or, in a wizard, alone above a row of
// Back/Next/Finish buttons). Its buttons are ordinary child buttons with the
// platform's ids, so a program may move them and add its own beside them.
#pragma once

#include "platform/comctl/init.h"
#include "platform/kernel/kernel.h"

#include <cstddef>

// The two drawing handles the sheet header names, declared without the
// drawing family's header: the filter graph family's media types define
// the bitmap structures of their own, and both meet in the property frame.
struct HBITMAP__;
// Declaring the same pointer-to-struct type the drawing headers use makes the two declarations
// compatible, since C++ allows an identical typedef to be repeated.
typedef struct HBITMAP__ *HBITMAP;
struct HPALETTE__;
typedef struct HPALETTE__ *HPALETTE;

// WM_NOTIFY's header and the NM_* codes come with the user family
// (platform/user/notify_types.h).

// ---- Tab control --------------------------------------------------------------------------
#define WC_TABCONTROL "SysTabControl32"
#define WC_TABCONTROLA WC_TABCONTROL

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// Shares its bit with TCS_BOTTOM. Together with TCS_VERTICAL it puts the tabs on the right,
// without it at the bottom.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// Zero, like TCS_SINGLELINE and TCS_RIGHTJUSTIFY, so it can't be tested with &. It is in force
// when TCS_BUTTONS is absent.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

// Base of the tab messages; the offsets are decimal, so TCM_ADJUSTRECT is 0x1300 + 40 = 0x1328.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
// Converts a rectangle in place. With wParam TRUE a display area becomes the window rectangle
// around it, with FALSE a window rectangle becomes its display area.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)
// The unsuffixed names stand for the ANSI messages, so the item text is char, as in TCITEMA.
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

// The mask, built from TCIF_ bits, says which of the other fields count; a field whose bit is
// clear is neither read nor filled in.
typedef struct tagTCITEMA {
  UINT mask;
  DWORD dwState;
  // Selects which TCIS_ bits of dwState are meant, so one state can change without disturbing the
  // other.
  DWORD dwStateMask;
  LPSTR pszText;
  // Size of the pszText buffer when an item is read; it has no meaning when the text is being set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA, TCITEM, *LPTCITEM;

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Covers two bits (0x0002 | 0x0004 = 0x0006), so a hit on the icon or the label alone is found by
// testing for nonzero, not for equality.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

typedef struct tagTCHITTESTINFO {
  POINT pt;
  // Filled in by TCM_HITTEST with TCHT_ values; the caller supplies only pt.
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

typedef struct tagTCKEYDOWN {
  // Must stay first: WM_NOTIFY delivers an NMHDR pointer, which the receiver casts to this
  // structure once it knows the code.
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTCKEYDOWN;

// Unsigned on purpose: 0u - 550u wraps to 4294966746, matching the unsigned code in NMHDR without
// a signed comparison. The codes count downwards from here.
#define TCN_FIRST (0u - 550u)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Arrives before the selection moves, and answering TRUE keeps the current tab; TCN_SELCHANGE
// follows once the move is made.
#define TCN_SELCHANGING (TCN_FIRST - 2)

#define TabCtrl_GetItemCount(w) static_cast<int>(SendMessage((w), TCM_GETITEMCOUNT, 0, 0))
// The item is passed by address and must be a pointer to a TCITEM. The result is the new tab's
// index, or -1 on failure.
#define TabCtrl_InsertItem(w, i, item)                                                             \
  static_cast<int>(SendMessage((w), TCM_INSERTITEM, (i), reinterpret_cast<LPARAM>(item)))
#define TabCtrl_GetCurSel(w) static_cast<int>(SendMessage((w), TCM_GETCURSEL, 0, 0))
#define TabCtrl_SetCurSel(w, i) static_cast<int>(SendMessage((w), TCM_SETCURSEL, (i), 0))
// Takes a RECT pointer and overwrites that RECT, so keep a copy if the original is still needed.
#define TabCtrl_AdjustRect(w, larger, r)                                                           \
  SendMessage((w), TCM_ADJUSTRECT, (larger), reinterpret_cast<LPARAM>(r))

// ---- Property sheets ----------------------------------------------------------------------
struct TaviskPropSheetPage;
// The structure is only declared here, so programs can hold and pass the handle but can't reach
// into the page.
typedef struct TaviskPropSheetPage *HPROPSHEETPAGE;
struct _PROPSHEETPAGEA;
// The return value matters for PSPCB_CREATE, where 0 refuses the page and no dialog is made for
// it. For PSPCB_RELEASE it is ignored.
typedef UINT(CALLBACK *LPFNPSPCALLBACKA)(HWND Window, UINT Message, struct _PROPSHEETPAGEA *Page);
typedef int(CALLBACK *PFNPROPSHEETCALLBACK)(HWND Sheet, UINT Message, LPARAM L);

#define PSP_DEFAULT 0x00000000
// Selects pResource instead of pszTemplate in the union below, so the template comes from memory
// and no resource lookup is made.
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
// Without this bit, or with a null pszTitle, the tab text is the caption in the page's dialog
// template.
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
// Makes the page count itself in *pcRefParent: one up when its handle is created, one down when it
// is destroyed. The counter must therefore outlive the page.
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400
#define PSP_HIDEHEADER 0x00000800
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000

// Reasons passed to pfnCallback, honoured only with PSP_USECALLBACK. CREATE comes just before the
// page's dialog is made, RELEASE just before the page is freed.
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

typedef struct _PROPSHEETPAGEA {
  // Bytes the caller filled in, at least PROPSHEETPAGEA_V1_SIZE. It may exceed this structure: the
  // extra bytes are copied with the page, so a program can append data of its own.
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  // PSP_DLGINDIRECT decides which member is valid. pszTemplate may be a name or an integer id made
  // with MAKEINTRESOURCE.
  union {
    LPCSTR pszTemplate;
    LPCDLGTEMPLATE pResource;
  };
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  // Text or a string resource id, read only with PSP_USETITLE.
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  // Program data. The page's WM_INITDIALOG receives the address of the page's structure, not this
  // value, so a dialog procedure reads it through that pointer.
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT *pcRefParent;
  LPCSTR pszHeaderTitle;
  LPCSTR pszHeaderSubTitle;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA, PROPSHEETPAGE, *LPPROPSHEETPAGE;
typedef const PROPSHEETPAGEA *LPCPROPSHEETPAGEA, *LPCPROPSHEETPAGE;
typedef LPFNPSPCALLBACKA LPFNPSPCALLBACK;

// Size of the structure up to pszHeaderTitle, for callers that don't know the two header fields.
// Fields must not be inserted before that point, or this size would change.
#define PROPSHEETPAGEA_V1_SIZE offsetof(PROPSHEETPAGEA, pszHeaderTitle)
#define PROPSHEETPAGE_V1_SIZE PROPSHEETPAGEA_V1_SIZE

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
// Tells which member of the later union is in use: ppsp, an array of page structures, when set, or
// phpage, an array of handles, when clear.
#define PSH_PROPSHEETPAGE 0x00000008
// Gives Finish a place of its own beside Cancel; otherwise it is created hidden on the spot where
// Next stands.
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
// Selects pStartPage, a page name or id, over the index in nStartPage.
#define PSH_USEPSTARTPAGE 0x00000040
// Apply is still created but stays hidden, and the button row closes up without it.
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800
#define PSH_WIZARDCONTEXTHELP 0x00001000
#define PSH_WATERMARK 0x00008000
#define PSH_HEADER 0x00080000
#define PSH_WIZARD97 0x01000000
#define PSH_NOCONTEXTHELP 0x02000000

#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE *phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCSTR pszbmWatermark;
  };
  HPALETTE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCSTR pszbmHeader;
  };
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA, PROPSHEETHEADER, *LPPROPSHEETHEADER;
typedef const PROPSHEETHEADERA *LPCPROPSHEETHEADERA, *LPCPROPSHEETHEADER;

// The same device as for pages: the header up to the watermark fields.
#define PROPSHEETHEADERA_V1_SIZE offsetof(PROPSHEETHEADERA, hbmWatermark)
#define PROPSHEETHEADER_V1_SIZE PROPSHEETHEADERA_V1_SIZE

// The page notifications, sent to a page as WM_NOTIFY with a PSHNOTIFY.
#define PSN_FIRST (0u - 200u)
// Codes run downwards from PSN_FIRST, and offset 4 is not used, so they must not be treated as a
// dense range.
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

// A page is a dialog, so it hands these back through DWLP_MSGRESULT and returns TRUE from its
// procedure; returning the value itself would not reach the sheet.
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// Offsets from WM_USER belong to the receiving window's class, so these numbers mean something
// only when sent to a sheet.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)
#define PSM_SETHEADERTITLEA (WM_USER + 125)
#define PSM_SETHEADERSUBTITLEA (WM_USER + 127)
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)
#define PSM_SETTITLE PSM_SETTITLEA
#define PSM_SETFINISHTEXT PSM_SETFINISHTEXTA
#define PSM_SETHEADERTITLE PSM_SETHEADERTITLEA
#define PSM_SETHEADERSUBTITLE PSM_SETHEADERSUBTITLEA

// Bits to be combined: Back and Next together are 0x1 | 0x2 = 0x3.
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

// Plain numbers for PSM_PRESSBUTTON, neither flags nor control ids: Cancel is 5 here, while its
// window carries IDCANCEL.
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// The sheet's own controls.
#ifndef IDHELP
#define IDHELP 9
#endif
// Together with IDOK, IDCANCEL and IDHELP these are the child window ids, which GetDlgItem on the
// sheet accepts.
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define IDC_TABCONTROL 0x3020
#define IDC_SUNKEN_LINE 0x3026

#define ID_PSRESTARTWINDOWS 0x2
// Contains the restart bit (0x2 | 0x1 = 0x3), so test for a reboot by equality before testing that
// bit.
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

extern "C" {
// Null on failure, with the reason in GetLastError. The structure is copied, but a template in
// memory is only pointed to and must outlive the page.
TAVISK_PLATFORM_API HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGEA Page);
// A null, unknown or already destroyed handle gives FALSE with ERROR_INVALID_HANDLE.
TAVISK_PLATFORM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE Page);
// Modal: >= 1 when changes were applied (or a wizard finished), 0 when
// none were, -1 on failure (a page whose template cannot be found, a
// callback refusing a page). Modeless: the sheet's window, or -1.
TAVISK_PLATFORM_API INT_PTR PropertySheet(LPCPROPSHEETHEADERA Header);
}

#define CreatePropertySheetPageA CreatePropertySheetPage
#define PropertySheetA PropertySheet

#define PropSheet_SetCurSel(s, page, index)                                                        \
  SendMessage((s), PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(page))
#define PropSheet_SetCurSelByID(s, id) SendMessage((s), PSM_SETCURSELID, 0, (LPARAM)(id))
#define PropSheet_RemovePage(s, index, page)                                                       \
  SendMessage((s), PSM_REMOVEPAGE, (WPARAM)(index), (LPARAM)(page))
#define PropSheet_AddPage(s, page) SendMessage((s), PSM_ADDPAGE, 0, (LPARAM)(page))
#define PropSheet_Changed(s, page) SendMessage((s), PSM_CHANGED, (WPARAM)(page), 0)
#define PropSheet_UnChanged(s, page) SendMessage((s), PSM_UNCHANGED, (WPARAM)(page), 0)
// Posted, so it returns before the sheet has acted; PropSheet_SetWizButtons and
// PropSheet_PressButton work the same way. Don't read back their effect on the next line.
#define PropSheet_CancelToClose(s) PostMessage((s), PSM_CANCELTOCLOSE, 0, 0)
#define PropSheet_QuerySiblings(s, w, l) SendMessage((s), PSM_QUERYSIBLINGS, (w), (l))
#define PropSheet_Apply(s) SendMessage((s), PSM_APPLY, 0, 0)
#define PropSheet_SetTitle(s, style, text) SendMessage((s), PSM_SETTITLE, (style), (LPARAM)(text))
#define PropSheet_SetWizButtons(s, flags) PostMessage((s), PSM_SETWIZBUTTONS, 0, (LPARAM)(flags))
#define PropSheet_PressButton(s, button) PostMessage((s), PSM_PRESSBUTTON, (WPARAM)(button), 0)
// Sent rather than posted because it carries a pointer: the text need only live until the call
// returns.
#define PropSheet_SetFinishText(s, text) SendMessage((s), PSM_SETFINISHTEXT, 0, (LPARAM)(text))
#define PropSheet_GetTabControl(s) ((HWND)SendMessage((s), PSM_GETTABCONTROL, 0, 0))
#define PropSheet_IsDialogMessage(s, msg) SendMessage((s), PSM_ISDIALOGMESSAGE, 0, (LPARAM)(msg))
#define PropSheet_GetCurrentPageHwnd(s) ((HWND)SendMessage((s), PSM_GETCURRENTPAGEHWND, 0, 0))
#define PropSheet_HwndToIndex(s, w) ((int)SendMessage((s), PSM_HWNDTOINDEX, (WPARAM)(w), 0))
#define PropSheet_IndexToHwnd(s, i) ((HWND)SendMessage((s), PSM_INDEXTOHWND, (WPARAM)(i), 0))
#define PropSheet_IdToIndex(s, id) ((int)SendMessage((s), PSM_IDTOINDEX, 0, (LPARAM)(id)))
#define PropSheet_IndexToId(s, i) SendMessage((s), PSM_INDEXTOID, (WPARAM)(i), 0)
#define PropSheet_GetResult(s) SendMessage((s), PSM_GETRESULT, 0, 0)
