// A recording cut off by the death of its writer. The writer stamps the
// sizes it wrote into the record only every 2 seconds, so the record of a
// killed recording trails its files; the repair measures the files instead:
// the movie data up to the end of its last complete program-stream pack,
// the index data up to its last whole record that points into that movie
// data. Nothing that was written and is whole is lost, and nothing torn is
// handed to a reader.
#pragma once

#include "vaultdb/tapes/tape_record.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vaultdb {

// Reads up to Length bytes at Offset into Buffer; the count that arrived.
using ByteReader = std::function<uint32_t(uint64_t Offset, uint8_t *Buffer, uint32_t Length)>;

// The end of the last complete pack of a program stream of Size bytes. The
// packs before the one that holds From (the size the writer stamped) are
// taken as they are; the walk judges that pack and the ones after it. A
// pack is complete when its header is whole, each packet in it fits, and it
// is followed by the next pack, the end code (counted), the end of the data
// or the zeros of a pre-allocated file. Data with no pack start code near
// From keeps From.
uint64_t wholeProgramStreamEnd(const ByteReader &Read, uint64_t Size, uint64_t From);

// The index bytes that go with MovieBytes of movie data: the 328-byte header
// and the whole 7220-byte records after it, without trailing records whose
// movie position lies at or beyond MovieBytes; 0 without a whole header.
uint64_t wholeIndexEnd(const ByteReader &Read, uint64_t Size, uint64_t MovieBytes);

// The time from the first picture to the last of Size bytes of program
// stream, by the video packets' presentation time stamps (the earliest among
// the first megabyte's, the latest among the last two megabytes'), in ms; -1
// when no video packet there carries a time stamp.
int64_t videoSpanMs(const ByteReader &Read, uint64_t Size);

struct MeasuredRecording {
  int64_t MovieBytes = 0;
  int64_t IndexBytes = 0;
  int32_t LengthMs = 0; // the span of the kept pictures' time stamps
};

// Measures the data files of the local movie tape whose record is Fields. 0, or the path and file errors.
DWORD measureCutRecording(const TapeFields &Fields, MeasuredRecording &Measured);

// Repairs a local tape left "being recorded" by a writer that is gone: it
// becomes damaged, with the measured sizes as its sizes and readable sizes
// and without the writer's stamp, in the table and in its record file
// (written first). Before that, a movie file made with room is cut back to
// the movie data kept, and the index header's record counts are set to the
// records kept. The caller holds the tape lock. A tape that is not being
// recorded is left alone.
DWORD repairCutRecording(uint32_t TapeID);

} // namespace vaultdb
