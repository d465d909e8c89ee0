// The family's data object: formats with their bytes, kept in order of
// setting, answered as fresh global memory blocks.
#pragma once

#include "platform/shell/dragdrop.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavisk::shell {

using FormatBytes = std::vector<std::pair<CLIPFORMAT, std::vector<uint8_t>>>;

// The global-memory formats of any data object, with their bytes.
FormatBytes readFormats(IDataObject *Data);
// A data object (one reference) holding these formats.
IDataObject *dataObjectOf(FormatBytes Formats);

// The formats in one block: u32 count, then per format u32 number, u32
// size and the bytes; and back (nullopt for a block that does not parse).
std::vector<uint8_t> packFormats(const FormatBytes &Formats);
std::optional<FormatBytes> unpackFormats(const uint8_t *Bytes, size_t Size);

} // namespace tavisk::shell
