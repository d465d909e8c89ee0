// Screen metrics, system colours and the frame adjustment of window styles.
#include "platform/user/user.h"

#include "platform/user/internal/metrics.h"
#include "platform/user/internal/metrics_tables.h"

using namespace tavisk::user;

extern "C" {

// Answers questions about screen measures, system colours and user settings, and grows a client
// rectangle to the window rectangle its style needs. Sizes that depend on the display are worked
// out on each call from the current screen and work area; the others come from tables or fixed
// replies. Nothing is remembered between calls, and SystemParametersInfo only reads settings.
int GetSystemMetrics(int Index) {
  ScreenSize S = screenSize();
  RECT Work = workArea();
  switch (Index) {
  case SM_CXSCREEN:
  case SM_CXVIRTUALSCREEN:
    return S.Width;
  case SM_CYSCREEN:
  case SM_CYVIRTUALSCREEN:
    return S.Height;
  case SM_XVIRTUALSCREEN:
  case SM_YVIRTUALSCREEN:
    return 0;
  case SM_CXFULLSCREEN:
    return Work.right - Work.left;
  case SM_CYFULLSCREEN:
    return Work.bottom - Work.top - 19;
  // A maximised sizable window puts its frame just off the work area.
  case SM_CXMAXIMIZED:
    return Work.right - Work.left + 2 * 4;
  case SM_CYMAXIMIZED:
    return Work.bottom - Work.top + 2 * 4;
  case SM_CXMAXTRACK:
    return S.Width + 2 * 6;
  case SM_CYMAXTRACK:
    return S.Height + 2 * 6;
  default:
    break;
  }
  // An index found neither above nor in the table yields 0 without a last error, so callers cannot
  // tell it from a metric that is 0.
  for (int I = 0; I < tables::FixedMetricCount; ++I)
    if (tables::FixedMetrics[I].Index == Index)
      return tables::FixedMetrics[I].Value;
  return 0;
}

// An out-of-range index gives 0, which is also the value of black.
DWORD GetSysColor(int Index) {
  if (Index < 0 || Index >= tables::SystemColourCount)
    return 0;
  return tables::SystemColours[Index];
}

BOOL SystemParametersInfo(UINT Action, UINT, PVOID Param, UINT) {
  auto setInt = [Param](int Value) {
    if (!Param) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *static_cast<int *>(Param) = Value;
    return TRUE;
  };
  switch (Action) {
  case SPI_GETWORKAREA:
    if (!Param) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *static_cast<RECT *>(Param) = workArea();
    return TRUE;
  case SPI_GETWHEELSCROLLLINES:
    return setInt(3);
  case SPI_GETKEYBOARDDELAY:
    return setInt(1);
  case SPI_GETKEYBOARDSPEED:
    return setInt(31);
  case SPI_GETSCREENSAVEACTIVE:
  case SPI_GETDRAGFULLWINDOWS:
  case SPI_GETFLATMENU:
    return setInt(FALSE);
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}

BOOL AdjustWindowRectEx(LPRECT Rect, DWORD Style, BOOL Menu, DWORD ExStyle) {
  if (!Rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The insets are widths, so left and top move outwards by subtraction. With insets of 4, 23, 4
  // and 4, a rectangle 0,0,100,50 becomes -4,-23,104,54.
  RECT In = frameInsets(Style, ExStyle, Menu != FALSE);
  Rect->left -= In.left;
  Rect->top -= In.top;
  Rect->right += In.right;
  Rect->bottom += In.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT Rect, DWORD Style, BOOL Menu) {
  return AdjustWindowRectEx(Rect, Style, Menu, 0);
}

} // extern "C"
