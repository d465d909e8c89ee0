#include "platform/gdi/internal/font.h"

#include <cstring>

namespace tavisk::gdi {

std::shared_ptr<Object> makeStockFont(int index) {
  auto font = std::make_shared<FontObject>();
  LOGFONT &lf = font->log;
  lf.lfWeight = FW_NORMAL;
  switch (index) {
  case SYSTEM_FONT:
  case DEVICE_DEFAULT_FONT:
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "System");
    break;
  case ANSI_VAR_FONT:
  case DEFAULT_GUI_FONT:
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    break;
  case OEM_FIXED_FONT:
  case ANSI_FIXED_FONT:
  case SYSTEM_FIXED_FONT:
    lf.lfHeight = 12;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(lf.lfFaceName, "Courier");
    break;
  default:
    return nullptr;
  }
  return font;
}

}  // namespace tavisk::gdi
