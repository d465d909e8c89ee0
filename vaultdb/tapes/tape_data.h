// Reading and writing the data of an open tape: the movie data (a program
// stream), the index data (a capsule header and index records, stored as
// plain bytes) and a list tape's list data.
//
// A reader of a tape that is being written follows its growth: the writer
// stamps the record with 'W' and the sizes written so far at most every
// 2 seconds (under the tape lock); the reader reloads the record and its
// file chains when more than 2 seconds passed and never reads past the
// stamped sizes, so it never sees bytes the record does not yet vouch for.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb {

// Seconds between a writer's record stamps and a reader's reloads.
inline constexpr uint32_t StampIntervalSeconds = 2;
// Seconds between measurements of the free space while writing.
inline constexpr uint32_t MediumCheckSeconds = 5;

// Reloads a reader's record and chains when it follows a tape being written
// and its interval passed (or when Always); sets LastFlushTime. 1009 when
// the reload found the tape deleted, else 0 (a reload that fails otherwise
// leaves the sizes as they were).
DWORD reloadWhenDue(HWND Window, TapeInfo &Tape, bool Always);

// A count or offset passed to an export as two 32-bit halves.
inline uint64_t joinHalves(DWORD Low, DWORD High) { return (uint64_t(High) << 32) | Low; }

} // namespace vaultdb

// List data without the notice, for the library's own writers.
DWORD _KavoWriteListDataRaw(HWND Window, const BYTE *Buffer, uint64_t Count, uint64_t *Written, TapeInfo *Tape);
