// The COM family's umbrella header: suite code includes this.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/com/result.h"
#include "platform/com/unknown.h"
#include "platform/com/objbase.h"
#include "platform/com/oleauto.h"
#include "platform/com/dispatch.h"
#include "platform/com/storage.h"
#include "platform/com/server.h"
#include "platform/com/registration.h"
#include "platform/com/malloc.h"
#include "platform/com/oleidl.h"
