// The clipboard calls belong to the user family (the edit control cuts and
// pastes through them); this header keeps offering them to the shell
// family's callers beside drag and drop and the OLE clipboard.
#pragma once

#include "platform/user/clipboard.h"
