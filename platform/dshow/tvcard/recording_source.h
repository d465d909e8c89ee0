// Which input the sound card records from: the recording selector.
#pragma once

namespace tavisk::tvcard {

enum class RecordingSource {
  LineIn, // the card's audio decoder output is wired to it
  Other,  // another line: nothing the card sends
  None,   // no selector to read
};

// The selector's current choice, machine-wide.
RecordingSource recordingSource();

} // namespace tavisk::tvcard
