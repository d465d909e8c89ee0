// The dialogs' help: the file named by "HelpPath", opened at a dialog's
// context, and closed again before each dialog call.
#pragma once

#include "platform/kernel/types.h"

namespace tunerprefs {

// Takes "HelpPath" as the help file when it is set, then asks the help
// viewer to close this process's windows and waits (at most a few seconds)
// until they are gone.
void closeHelpWindows();
// Context 0 shows the help file's first topic.
void showHelp(UINT Context);

} // namespace tunerprefs
