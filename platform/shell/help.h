// Help calls. There is no help viewer: every call is recorded (testing.h)
// with its file, command and topic, and answers as a viewer that took it
// would, except that HtmlHelp has no viewer window to return.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

// HtmlHelp commands.
#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

// WinHelp commands.
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_SETINDEX 0x0005u
#define HELP_CONTEXTPOPUP 0x0008u
#define HELP_FINDER 0x000Bu

extern "C" {

// HH_DISPLAY_TOPIC: Data is a topic path within the file, or null for the
// default topic; HH_HELP_CONTEXT: Data is the context number; HH_CLOSE_ALL
// takes no file. Returns null: no viewer window exists. An unknown command
// is recorded too.
TAVISK_PLATFORM_API HWND HtmlHelp(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data);
// TRUE for every command; HELP_CONTEXT and HELP_CONTEXTPOPUP record Data as
// the context number.
TAVISK_PLATFORM_API BOOL WinHelp(HWND Owner, LPCSTR File, UINT Command, ULONG_PTR Data);

} // extern "C"

#define HtmlHelpA HtmlHelp
#define WinHelpA WinHelp
