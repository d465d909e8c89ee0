// Tab control, property sheets and wizards, and the property pages of
// in-process components.
#pragma once

#include "platform/comctl/init.h"
