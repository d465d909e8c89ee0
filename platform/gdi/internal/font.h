// Font objects: the LOGFONT as given, and the face it resolved to.
#pragma once

#include "platform/gdi/internal/objects.h"

namespace tavisk::gdi {

struct FontObject : Object {
  FontObject() : Object(OBJ_FONT) {}
  LOGFONT log{};
};

// The stock font of that index, or null when the index names no font.
std::shared_ptr<Object> makeStockFont(int index);

}  // namespace tavisk::gdi
