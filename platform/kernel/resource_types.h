// The typed resources of a module, in our own form: what the resource
// compiler (tools/tavrc) writes into a C++ source and what FindResource,
// LoadMenu, dialog creation and the icon calls read in place.
//
// A module exports one directory, "tavisk_resources": a sorted array of
// entries, each a type, an id and the bytes or struct the type names. Strings
// keep their own table (resource.h), which LoadString reads unchanged.
#pragma once

#include "platform/kernel/types.h"

#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

// Types, as FindResource takes them. The data of each:
//   RT_ICON, RT_BITMAP   PNG bytes
//   RT_CURSOR            PNG bytes; the entry's Param holds the hot spot (x | y << 16)
//   RT_DIALOG            TaviskDialogTemplate
//   RT_MENU              TaviskMenuTemplate
//   RT_ACCELERATOR       an array of ACCEL
//   RT_TOOLBAR           TaviskToolbarTemplate (its strip is the RT_BITMAP of the same id)
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// Accelerator flags and entries.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

struct TaviskDialogItem {
  const char *Class; // a window class name ("Button", "Edit", ...)
  WORD Id;
  short X, Y, Width, Height; // dialog units
  DWORD Style;
  DWORD ExStyle;
  const char *Text;
  DWORD HelpId;
};

struct TaviskDialogTemplate {
  DWORD Style;
  DWORD ExStyle;
  short X, Y, Width, Height; // dialog units
  const char *Caption;
  WORD Menu;      // 0: none
  WORD FontSize;  // points; 0: the system font
  DWORD HelpId;
  UINT ItemCount;
  const TaviskDialogItem *Items;
};

// A menu flattened in order: a popup's items follow it, and the last item of
// each level carries MF_END (0x80), as a menu template does.
struct TaviskMenuItem {
  const char *Text; // nullptr for a separator
  WORD Id;          // command id; 0 for popups and separators
  WORD Flags;       // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_HELP, MF_END...
};

struct TaviskMenuTemplate {
  UINT Count;
  const TaviskMenuItem *Items;
};

struct TaviskToolbarTemplate {
  WORD ButtonWidth, ButtonHeight;
  UINT Count;
  const WORD *Ids; // 0: a separator
};

struct TaviskResource {
  WORD Type; // RT_* as a number
  WORD Id;
  DWORD Size; // bytes of Data (for structs, sizeof the struct)
  DWORD Param;
  const void *Data;
};

// Entries sorted by (Type, Id), each pair at most once.
struct TaviskResourceDirectory {
  UINT Count;
  const TaviskResource *Entries;
};

#define TAVISK_RESOURCES_SYMBOL "tavisk_resources"
