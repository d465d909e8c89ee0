// The colour key record that video renderers and their clients exchange.
#pragma once

#include "platform/kernel/types.h"

#define CK_NOCOLORKEY 0x0
#define CK_INDEX 0x1
#define CK_RGB 0x2

typedef struct tagCOLORKEY {
  DWORD KeyType;
  DWORD PaletteIndex;
  COLORREF LowColorValue;
  COLORREF HighColorValue;
} COLORKEY;
