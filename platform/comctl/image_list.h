// Image lists: masked bitmaps drawn by index.
#pragma once

#include "platform/comctl/init.h"
