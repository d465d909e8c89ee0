// The viewer's help requests: the help file's topic of a context, or its
// default topic.
#pragma once

#include "platform/kernel/types.h"

namespace tvdeck {

// The main frame's own help context, and the topic it has in the help file.
inline constexpr DWORD_PTR MainFrameHelpContext = 0x20080;
inline constexpr DWORD_PTR MainFrameHelpTopic = 2001;

// A context request (HELP_CONTEXT) opens the context's topic, any other
// request the file's default topic.
void showHelp(const char *HelpFile, DWORD_PTR Data, UINT Command);

} // namespace tvdeck
