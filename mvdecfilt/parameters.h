// The thirteen decoder parameters: built-in defaults, the machine's registry
// values over them, and where each id lives in the frame descriptor.
#pragma once

#include <cstdint>

#include "recoder/decoder/mpeg3dec.h"

namespace mvdecfilt {

// The registry key the defaults are read from, under HKEY_LOCAL_MACHINE.
extern const char kParameterKey[];

// The parameter of a writable id (1007 to 1018, 1025), or null.
int32_t *parameterSlot(DecodeFrameDesc &Desc, int Id);

// Sets the built-in defaults.
void setDefaultParameters(DecodeFrameDesc &Desc);

// Copies the thirteen parameters.
void copyParameters(const DecodeFrameDesc &From, DecodeFrameDesc &To);

// Reads the registry values over the parameters; a missing key or value, or
// one outside its range, keeps what is there.
void readRegistryParameters(DecodeFrameDesc &Desc);

}  // namespace mvdecfilt
