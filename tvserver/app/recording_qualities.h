// The recording qualities "QueryRecSpec" reports: the tape qualities this
// machine's model records at the high, standard and long model qualities.
#pragma once

#include "tvserver/app/server_app.h"

#include <functional>

namespace tvserver {

struct QualityTable {
  std::function<int()> AvailableCount;        // QualtabGetAvailableTapeQualityNum
  std::function<int(int)> AvailableQuality;   // QualtabGetAvailableTapeQuality
  std::function<int(int)> ModelQualityOf;     // QualtabTQtoMQ
};

// A later quality of the same class overwrites an earlier one; a high or
// long quality the model lacks takes the standard one.
RecordingQualities chooseRecordingQualities(const QualityTable &Table);

// From the linked quality table library.
RecordingQualities readRecordingQualities();

} // namespace tvserver
