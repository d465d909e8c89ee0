// The tape's UID in the header of its index data: the first 328 bytes of the
// index file are the capsule header written by the recording filters; the
// database touches only byte 68 (the length of the UID text, 36, or 0 for
// none) and bytes 69-104 (the 36 characters of the GUID text).
#pragma once

#include "filters/common/capsule_format.h"
#include "platform/kernel/types.h"

#include <string>
#include <string_view>

namespace vaultdb {

inline constexpr size_t CapsuleHeaderSize = tavisk::capsule::HeaderSize;
inline constexpr size_t CapsuleUidLengthAt = tavisk::capsule::HeaderUidLengthOffset;
inline constexpr size_t CapsuleUidAt = tavisk::capsule::HeaderUidOffset;
inline constexpr size_t CapsuleUidLength = tavisk::capsule::HeaderUidLength;

// The UID the header carries: 0 with the text; 65535 when the header has
// none (length byte 0, or not 36); 7016 when the file cannot be read or is
// shorter than a header.
DWORD readCapsuleHeaderUid(const std::string &IndexPath, std::string &Uid);
// Rewrites the header in place with Uid (36 characters); every other byte
// stays as it was. 7016 as above, 10005 when the write fails, 65535 for a
// text of another length.
DWORD writeCapsuleHeaderUid(const std::string &IndexPath, std::string_view Uid);

} // namespace vaultdb
