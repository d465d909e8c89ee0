// Trackbar, up-down, progress bar, date-time picker, tooltips, status bar,
// toolbar.
#pragma once

#include "platform/comctl/init.h"
