// Menus shown in real popup windows, chosen with the mouse and the keys
// (TAVISK_UI=driven).
#include "platform/user/internal/menu_session.h"

namespace tavisk::user::menus {

UINT trackInWindows(Session &, HMENU, bool, int, POINT) { return 0; }

void endMenuInWindows() {}

} // namespace tavisk::user::menus
