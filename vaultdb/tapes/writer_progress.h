// How far the writer of a tape being recorded has got, between the stamps of
// its record. The stamp (tape_data.h) comes every few seconds and costs a
// table write; a reader that follows a recording only up to the stamp sees
// it grow in jumps of seconds, and a player chasing it freezes and leaps.
// So the writer also keeps a small named mapping per tape,
// "VAULTDBWriterProgress-ID", holding its capsule and the movie and index
// bytes written so far and the files they lie in, raised after every write;
// a reader at the end of its readable data looks there before it waits.
// Every byte the mapping counts is already in the tape's files.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>

namespace vaultdb {

// The writer: publishes Tape's sizes written so far (the first call makes
// the mapping, which this process then holds until endWriterProgress).
void publishWriterProgress(const TapeInfo &Tape);
// The writer's close: lets this process's mapping for TapeID go.
void endWriterProgress(uint32_t TapeID);

// A reader of a tape being recorded: raises its readable sizes (and the
// size of the last file of each chain, which the writer is filling) to what
// the tape's writer published, when that is further and the writer writes
// the same capsule into the files the reader knows. Whether they grew.
bool followWriterProgress(TapeInfo &Tape);

} // namespace vaultdb
