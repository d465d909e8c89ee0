// Two flags of the running explorer that its windows share: busy while a
// progress dialog of a long operation exists (the frame then refuses the end
// of the session), and recording-start while a timer recording is starting
// (a converting operation holds its work until it clears).
#pragma once

namespace shelfview {

struct ExplorerFlags {
  bool Busy = false;
  bool RecordingStart = false;
  // Cleared while a view deletes capsules: the preview shows none then.
  bool PreviewAllowed = true;
};

// The process's one set; user-interface thread only.
ExplorerFlags &explorerFlags();

} // namespace shelfview
