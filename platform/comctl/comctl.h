// The common-controls family's umbrella header. Programs include this one;
// each group of controls keeps its own header.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include "platform/comctl/init.h"
#include "platform/comctl/image_list.h"
#include "platform/comctl/list_view.h"
#include "platform/comctl/controls.h"
#include "platform/comctl/property_sheet.h"
