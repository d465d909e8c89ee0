// The tuner and video configuration library: two modal dialogs that drive
// the calling capture component through the interfaces it lends them for
// the call. Each returns 0 once its dialog ran, or the negative HRESULT of
// the step that kept it from showing.
#pragma once

#include "platform/kernel/types.h"

struct IQvxlTVTuner;
struct ICapgraph;
struct IQvxlHardwareInfo;

// The channel list dialog.
TAVISK_EXPORT LONG TunerPrefs(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware);
// The video input and picture dialog.
TAVISK_EXPORT LONG VideoConfig(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware);
