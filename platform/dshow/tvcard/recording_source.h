// Which input the sound card records from: the recording selector.
#pragma once

namespace tavisk::tvcard {

enum class RecordingSource { LineIn, CDAudio, Microphone };

// The selector's current choice, machine-wide.
RecordingSource recordingSource();

} // namespace tavisk::tvcard
