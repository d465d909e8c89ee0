// Registering one of the player's own component files (the source filter
// and its two decoders) through the file's self-registration entry point,
// for when the classes are missing from the registry at start-up.
#pragma once

#include <string>

namespace roamview {

enum ComponentRegistrationResult : int {
  ComponentRegistered = 0,
  ComponentOleFailed = 2,
  ComponentNotLoaded = 3,
  ComponentNoEntryPoint = 4,
  ComponentEntryFailed = 5,
};

// Register non-zero calls "DllRegisterServer", zero "DllUnregisterServer".
// Nothing is shown; the caller decides what a result means.
int RegisterComponentFile(const std::string &Path, int Register);

} // namespace roamview
