// A page's control model and its shown dialog: what the user set comes from
// the real controls into the model, and what the page's logic decided
// (checks, texts, enabling) goes back onto them.
#pragma once

#include "mvdecfilt/control_model.h"
#include "platform/user/user.h"

namespace mvdecfilt {

// Check states of buttons and texts of edit fields of Dialog, for every id
// the model holds that the dialog has.
void readControls(ControlModel &Model, HWND Dialog);
// The model's checks, texts and enabled flags onto Dialog's controls; only
// what differs is changed, so unchanged fields send no notifications.
void showControls(const ControlModel &Model, HWND Dialog);

}  // namespace mvdecfilt
