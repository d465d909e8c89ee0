/*
 * Keeps values shared across the program behind plain setters and getters. The window handle and
 * the flags are atomic; the qualities and the player version are not, and their getters return
 * references to the shared objects, so setting them later would change them under a reader.
 */
#include "tvserver/app/app_state.h"

#include <atomic>
#include <mutex>

namespace tvserver {

namespace {

std::atomic<HWND> MainWindow{nullptr};
// Neither this flag nor Restart is ever cleared once set.
std::atomic<bool> Closing{false};
std::atomic<bool> Restart{false};
// Written by start-up before any connection thread exists, read without a lock.
RecordingQualities Qualities;
std::string PlayerVersion;

} // namespace

void setMainWindow(HWND Window) { MainWindow = Window; }
HWND mainWindow() { return MainWindow; }
void setClosingFlag() { Closing = true; }
bool closingFlag() { return Closing; }
void setRestartFlag() { Restart = true; }
bool restartFlag() { return Restart; }

void setRecordingQualities(const RecordingQualities &Chosen) { Qualities = Chosen; }
const RecordingQualities &recordingQualities() { return Qualities; }
void setPlayerVersionText(std::string Text) { PlayerVersion = std::move(Text); }
const std::string &playerVersionText() { return PlayerVersion; }

} // namespace tvserver
