#include "platform/dshow/tvcard/recording_source.h"

namespace tavisk::tvcard {

// Until the sound mixer lets the selector move, the card's line input is
// the one recorded.
RecordingSource recordingSource() { return RecordingSource::LineIn; }

} // namespace tavisk::tvcard
