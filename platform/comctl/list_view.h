// The list view and its header control.
#pragma once

#include "platform/comctl/init.h"
