// The tape UID: a new GUID as text.
#pragma once

#include "platform/kernel/types.h"

// Writes a new GUID as its 36-character lower-case text without braces and a
// terminator (Text holds 37 bytes); 0, or 11014 when no GUID can be made.
DWORD _KavoNewGuidText(HWND Window, char *Text);
// Writes Guid the same way (Text holds 37 bytes).
void _KavoGuidText(const GUID &Guid, char *Text);
