// The media filter graph family's umbrella header.
#pragma once

#include "platform/com/com.h"
#include "platform/dshow/control.h"
#include "platform/dshow/errors.h"
#include "platform/dshow/guids.h"
#include "platform/dshow/interfaces.h"
#include "platform/dshow/media_types.h"
#include "platform/comctl/property_frame.h"
