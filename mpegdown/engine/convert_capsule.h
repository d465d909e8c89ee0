// The conversion of one MPEG-2 capsule, opened for reading through the
// database access server, to MPEG-1: a file set (OutputKind 0, Target the
// movie path ending in ".mpg") or a new capsule (OutputKind 1, Target its
// name). The stream goes through the transcoder in 64 KiB blocks; a new
// index is built with one record per scene that the transcoder reports,
// with a thumbnail and the audio kind carried over from the source's index.
// A capsule still being recorded is followed while it grows, some seconds
// behind its end, and the run finishes only once its recording has stopped
// and everything was read.
//
// Runs on the user-interface thread and keeps it responsive through the
// host's message pump. True when the run ended without cancellation; every
// failure cancels, and a cancelled run leaves no file or capsule of its own.
#pragma once

#include "mpegdown/engine/conversion_host.h"
#include "mpegdown/engine/dbaccess_driver.h"

#include <string>

namespace mpegdown {

enum OutputKind : int { OutputFileSet = 0, OutputCapsule = 1 };

bool ConvertCapsule(DbaccessDriver &Server, ConversionHost &Host, LONG SourceHandle, const std::string &Target,
                    int Kind);

} // namespace mpegdown
