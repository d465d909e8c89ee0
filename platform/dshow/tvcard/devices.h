// The card's device filters, each made by its class factory.
#pragma once

#include "platform/dshow/tvcard/device.h"

namespace tavisk::tvcard {

CUnknown *createTuner(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createTVAudio(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createCrossbar(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createVideoCapture(LPUNKNOWN Outer, HRESULT *Result);
CUnknown *createAudioCapture(LPUNKNOWN Outer, HRESULT *Result);

// The eleven TV sound modes: mono, stereo, and each language alone, with
// mono or with stereo.
bool isTVAudioMode(long Mode);

} // namespace tavisk::tvcard
