// The suite's registry values the explorer reads and the programs it
// starts: a sibling program's path by index, started with an argument
// vector (the path is the program; never a shell), as a new process group;
// the plug-in programs; the switch for removable libraries.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>
#include <vector>

namespace shelfview {

// The suite key under HKEY_LOCAL_MACHINE, and the explorer's own subkey.
inline constexpr const char *SuiteKeyPath = "software\\Corvane Corporation\\Tavisk";
inline constexpr const char *ExplorerKeyName = "Reelbrowse";

// Index: 0 "schedwizpath", 1 "zqrpath" (the viewer), 2 "shelfviewpath",
// 3 "rostrelpath" (the timer recording manager), 4 "qozpath", 5 "helppath",
// 6 "ApplicationName" of the area set-up, 7 "ChannelDB", 8 "NimbelPlayer",
// 9 "GOPLimit" of the transcoder. False, Value unchanged, when the value
// cannot be read.
bool ReadSuiteValue(int Index, std::string &Value);

// Starts the program of ReadSuiteValue(Index) with Arguments (trailing
// blanks cut), in a new process group; with Wait, waits for its end. False
// when the path cannot be read or the program not started.
bool StartProgram(int Index, const std::string &Arguments, bool Wait);
// The same for a program named by its path.
bool StartProgramAt(const std::string &Path, const std::string &Arguments, bool Wait);

// The plug-in programs: subkey names of "PlugIns" in registry order, and
// the index of the DVD-authoring one (-1 when none).
struct PlugIns {
  std::vector<std::string> Names;
  int DvdPlugIn = -1;
};
PlugIns LoadPlugIns();
// Name (the default value), path and option ("" when missing) of a plug-in;
// false, outputs unchanged, when the name or the path cannot be read.
bool GetPlugIn(const std::string &SubKey, std::string &Name, std::string &Path, std::string &Option);

// The help topic a help request shows: a context request its context
// number's low 16 bits (the main frame's 128 is topic 1001), any other
// request topic 1000.
DWORD explorerHelpTopic(DWORD_PTR Data, UINT Command);

// Removable libraries are off unless "EnableExtMedia" turns them on and
// "DisableExtMedia" does not turn them off.
bool IsExtMediaDisabled();

} // namespace shelfview
