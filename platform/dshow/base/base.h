// The filter base classes' umbrella header: filter modules include this.
#pragma once

#include "platform/dshow/dshow.h"
#include "platform/dshow/base/allocator.h"
#include "platform/dshow/base/async_reader.h"
#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/filter_registry.h"
#include "platform/dshow/base/locks.h"
#include "platform/dshow/base/media_type.h"
#include "platform/dshow/base/pin.h"
#include "platform/dshow/base/property_page.h"
#include "platform/dshow/base/renderer.h"
#include "platform/dshow/base/seeking.h"
#include "platform/dshow/base/source.h"
#include "platform/dshow/base/transform.h"
#include "platform/dshow/base/unknown.h"
