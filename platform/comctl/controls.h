// Trackbar, up-down, progress bar, date-time picker, tooltips, status bar,
// toolbar: what they share (the common styles and
// messages of every common control), then one header per control.
#pragma once

#include "platform/comctl/init.h"

// The notification header (NMHDR) and the NM_* codes come with the user
// family (platform/user/notify_types.h).

// The scroll codes (SB_*) the bars send come with the user family
// (platform/user/scroll_calls.h).

// Placement styles of the bars (status bar, toolbar).
#ifndef CCS_TOP
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L
#endif

#ifndef CCM_FIRST
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#endif

#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
#endif

#include "platform/comctl/trackbar.h"
#include "platform/comctl/updown.h"
#include "platform/comctl/progress.h"
#include "platform/comctl/date_time.h"
#include "platform/comctl/tooltip.h"
#include "platform/comctl/status_bar.h"
#include "platform/comctl/toolbar.h"
