// Makes sure the suite's timer recording manager runs after a timer
// recording was made.
#pragma once

namespace tvserver::catalogue {

// Starts the program that the suite's registry value "rostrelpath" names,
// unless the manager's mutex shows it running already. Nothing from a
// request reaches the command line: it is the registered path alone, in
// quotes. Every failure is silent.
void startTimerRecordingManager();

} // namespace tvserver::catalogue
