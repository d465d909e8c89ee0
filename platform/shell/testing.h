// What tests (and tools that drive programs) read and script in the shell
// family: the record of shell verbs, file and folder dialogs and help calls,
// and the answers of the dialogs.
//
// A file or folder dialog without a display takes the next scripted answer:
// one queued here, else one from TAVISK_FILEDIALOG_ANSWERS, a list of suite
// paths separated by '|' (a character no file name holds), where an empty
// entry stands for Cancel: "C:\Work\a.mpg||C:\Work" answers a path, then
// Cancel, then a folder. With no answer left a dialog is cancelled, with a
// line on standard error.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::shell::testing {

struct ExecuteRecord {
  HWND Owner = nullptr;
  std::string Verb, File, Parameters, Directory;
  int Show = 0;
};

enum class DialogKind { Open, Save, Folder };

struct DialogRecord {
  DialogKind Kind = DialogKind::Open;
  std::string Title;
  std::string Folder; // the initial folder (a folder browser: its root)
  std::string Filter; // the filter pairs joined by '|'
  std::string Name;   // the initial name; then what the dialog answered
  DWORD Flags = 0;    // OFN_ or BIF_ flags
  bool Cancelled = false;
};

struct HelpRecord {
  bool Html = false;   // HtmlHelp, else WinHelp
  HWND Owner = nullptr;
  std::string File;
  UINT Command = 0;
  uint64_t Context = 0; // the context number, when the command takes one
  std::string Topic;    // a topic named by text (HH_DISPLAY_TOPIC)
};

// The records since the last call, oldest first.
TAVISK_PLATFORM_API std::vector<ExecuteRecord> takeExecutes();
TAVISK_PLATFORM_API std::vector<DialogRecord> takeDialogs();
TAVISK_PLATFORM_API std::vector<HelpRecord> takeHelpCalls();

// The next file or folder dialog of this process answers Path (nullopt:
// Cancel). A path without a drive is taken from the dialog's folder.
TAVISK_PLATFORM_API void queueDialogAnswer(std::optional<std::string> Path);
// Drops queued answers (and those of the environment) and the records.
TAVISK_PLATFORM_API void resetShellRecords();

} // namespace tavisk::shell::testing
