/*
 * Looks up what ending a recording under a given code shows and writes, by a front-to-back search
 * of a constant table.
 */
#include "schedmgr/end_codes.h"

#include "schedmgr/rec_messages.h"

#include <iterator>

namespace schedmgr {

namespace {

const EndCodeReport Reports[] = {
    {END_ENCODER_ERROR_STOPPED, 0, 2101, false},
    {END_DISK_FULL_STOPPED, 0, 2102, false},
    {END_GRAPH_ABORT, 0, 2101, false},
    {END_ENCODER_4, 2010, 2051, false},
    {END_ENCODER_5, 2013, 2055, false},
    {END_ENCODER_CODE, 2007, 2052, false},
    {END_WRITE_ERROR, 2011, 2053, true},
    {END_WRITER_2, 2012, 2054, false},
    // Its memo line is written before the recording is ended.
    {END_CRITICAL_RESUME, 0, 0, false},
};

} // namespace

// The pointer refers into the static table, so it stays valid and must not be freed.
const EndCodeReport *endCodeReport(DWORD Code) {
  for (const EndCodeReport &Report : Reports)
    if (Report.Code == Code)
      return &Report;
  return nullptr;
}

} // namespace schedmgr
