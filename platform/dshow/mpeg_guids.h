// Identifiers of the MPEG playback filters (splitters, renderers) and the
// media types they trade, with the platform's documented values.
#pragma once

#include "platform/dshow/guids.h"

// The MPEG audio payload subtype is built from its wave format tag (0x50).
TAVISK_FOURCC_GUID(MEDIASUBTYPE_MPEG1AudioPayload, 0x00000050);

DEFINE_GUID(CLSID_MPEG1Splitter, 0x336475D0, 0x942A, 0x11CE, 0xA8, 0x70, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5);
DEFINE_GUID(CLSID_MMSPLITTER, 0x3AE86B20, 0x7BE8, 0x11D1, 0xAB, 0xE6, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
