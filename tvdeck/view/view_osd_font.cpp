// The on-screen display's font, apart from the sources that include the
// capture component's header (its bitmap types clash with the drawing
// headers).
#include "tvdeck/view/child_view.h"

#include "platform/mfc/dc.h"

namespace tvdeck {

std::shared_ptr<CFont> CChildView::makeOsdFont(bool Max) {
  auto Font = std::make_shared<CFont>();
  if (!Font->CreateFont(Max ? -32 : -20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic"))
    return nullptr;
  return Font;
}

} // namespace tvdeck
