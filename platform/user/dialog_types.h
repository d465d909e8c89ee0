// Dialogs: the dialog manager's calls, messages and codes.
#pragma once

#include "platform/kernel/resource_types.h"
#include "platform/kernel/types.h"
#include "platform/user/user_types.h"
#include "platform/user/windef.h"

#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_HELP 0x0053
#define WM_GETDLGCODE 0x0087
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The dialog's extra window bytes: the result of the last message, its
// dialog procedure, and a value of the program's.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 24

#define HELPINFO_WINDOW 0x0001
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A dialog template in memory, as CreateDialogIndirect takes it: our own
// struct (the resource compiler writes them).
typedef const TaviskDialogTemplate *LPCDLGTEMPLATE;

extern "C" {

TAVISK_PLATFORM_API HWND CreateDialogParam(HINSTANCE Instance, LPCSTR Template, HWND Owner,
                                           DLGPROC Proc, LPARAM Param);
TAVISK_PLATFORM_API HWND CreateDialogIndirectParam(HINSTANCE Instance, LPCDLGTEMPLATE Template,
                                                   HWND Owner, DLGPROC Proc, LPARAM Param);
// A modal dialog: the owner is disabled while it runs; returns what
// EndDialog was given, or -1 (no template: 1814; a control that cannot be
// made: its error, and nothing made is left).
TAVISK_PLATFORM_API INT_PTR DialogBoxParam(HINSTANCE Instance, LPCSTR Template, HWND Owner,
                                           DLGPROC Proc, LPARAM Param);
TAVISK_PLATFORM_API INT_PTR DialogBoxIndirectParam(HINSTANCE Instance, LPCDLGTEMPLATE Template,
                                                   HWND Owner, DLGPROC Proc, LPARAM Param);
TAVISK_PLATFORM_API BOOL EndDialog(HWND Dialog, INT_PTR Result);
TAVISK_PLATFORM_API BOOL IsDialogMessage(HWND Dialog, LPMSG Msg);
TAVISK_PLATFORM_API LRESULT DefDlgProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L);

TAVISK_PLATFORM_API HWND GetDlgItem(HWND Dialog, int Id);
TAVISK_PLATFORM_API BOOL SetDlgItemText(HWND Dialog, int Id, LPCSTR Text);
TAVISK_PLATFORM_API UINT GetDlgItemText(HWND Dialog, int Id, LPSTR Buffer, int BufferMax);
TAVISK_PLATFORM_API BOOL SetDlgItemInt(HWND Dialog, int Id, UINT Value, BOOL Signed);
TAVISK_PLATFORM_API UINT GetDlgItemInt(HWND Dialog, int Id, BOOL *Translated, BOOL Signed);
TAVISK_PLATFORM_API LRESULT SendDlgItemMessage(HWND Dialog, int Id, UINT Message, WPARAM W,
                                               LPARAM L);
TAVISK_PLATFORM_API BOOL CheckDlgButton(HWND Dialog, int Id, UINT Check);
TAVISK_PLATFORM_API UINT IsDlgButtonChecked(HWND Dialog, int Id);
TAVISK_PLATFORM_API BOOL CheckRadioButton(HWND Dialog, int First, int Last, int Check);
TAVISK_PLATFORM_API HWND GetNextDlgTabItem(HWND Dialog, HWND Control, BOOL Previous);
TAVISK_PLATFORM_API HWND GetNextDlgGroupItem(HWND Dialog, HWND Control, BOOL Previous);
// Dialog units to pixels, by the dialog's font's base units.
TAVISK_PLATFORM_API BOOL MapDialogRect(HWND Dialog, LPRECT Rect);
TAVISK_PLATFORM_API LONG GetDialogBaseUnits(void);
TAVISK_PLATFORM_API BOOL SetWindowContextHelpId(HWND Window, DWORD HelpId);
TAVISK_PLATFORM_API DWORD GetWindowContextHelpId(HWND Window);
}

#define CreateDialog(i, t, o, p) CreateDialogParam(i, t, o, p, 0)
#define CreateDialogIndirect(i, t, o, p) CreateDialogIndirectParam(i, t, o, p, 0)
#define DialogBox(i, t, o, p) DialogBoxParam(i, t, o, p, 0)
#define DialogBoxIndirect(i, t, o, p) DialogBoxIndirectParam(i, t, o, p, 0)
#define CreateDialogParamA CreateDialogParam
#define DialogBoxParamA DialogBoxParam
#define IsDialogMessageA IsDialogMessage
#define DefDlgProcA DefDlgProc
#define SetDlgItemTextA SetDlgItemText
#define GetDlgItemTextA GetDlgItemText
#define SendDlgItemMessageA SendDlgItemMessage
