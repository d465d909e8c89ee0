// The tab control's class, registered by InitCommonControlsEx and by the
// property sheets that stand on it.
#pragma once

namespace tavisk::comctl {

bool registerTabControlClass();

} // namespace tavisk::comctl
