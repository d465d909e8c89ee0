// "SysDateTimePick32": a date or a time shown in fields that the keys edit
// (no month calendar drops down here).
#pragma once

// Names the styles, messages and notification codes through which a program drives the date-time
// picker. The DateTime_ macros wrap SendMessage with the casts each message needs.
#define DATETIMEPICK_CLASSA "SysDateTimePick32"
#define DATETIMEPICK_CLASS DATETIMEPICK_CLASSA

#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_SHORTDATECENTURYFORMAT 0x000C
// Styles are not all separate bits: this one includes DTS_UPDOWN, and DTS_SHORTDATECENTURYFORMAT
// includes DTS_LONGDATEFORMAT. Compare the whole value after masking.
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020

#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMATA (DTM_FIRST + 5)
#define DTM_SETFORMAT DTM_SETFORMATA
#define DTM_GETMONTHCAL (DTM_FIRST + 8)

#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1

#define GDTR_MIN 0x0001
#define GDTR_MAX 0x0002

// Unsigned subtraction wraps, so these codes sit near the top of the UINT range, and
// DTN_DATETIMECHANGE equals 0U - 759U.
#define DTN_FIRST2 (0U - 753U)
#define DTN_DROPDOWN (DTN_FIRST2 - 1)
#define DTN_CLOSEUP (DTN_FIRST2)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)

typedef struct tagNMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags; // GDT_VALID or GDT_NONE
  // Filled with the picker's time even when dwFlags is GDT_NONE.
  SYSTEMTIME st;
} NMDATETIMECHANGE, *LPNMDATETIMECHANGE;

#define DateTime_GetSystemtime(hdp, pst) \
  ((DWORD)SendMessage((hdp), DTM_GETSYSTEMTIME, 0, (LPARAM)(pst)))
#define DateTime_SetSystemtime(hdp, gd, pst) \
  ((BOOL)SendMessage((hdp), DTM_SETSYSTEMTIME, (WPARAM)(gd), (LPARAM)(pst)))
#define DateTime_SetRange(hdp, gd, rgst) \
  ((BOOL)SendMessage((hdp), DTM_SETRANGE, (WPARAM)(gd), (LPARAM)(rgst)))
#define DateTime_GetRange(hdp, rgst) ((DWORD)SendMessage((hdp), DTM_GETRANGE, 0, (LPARAM)(rgst)))
#define DateTime_SetFormat(hdp, sz) ((BOOL)SendMessage((hdp), DTM_SETFORMAT, 0, (LPARAM)(sz)))
