// The multiplex rate of a program stream, read from the pack header that
// opens it: the rate at which the recorder laid the stream down, so that a
// byte position of the source can be turned into time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpegdown {

// Bytes per second of the pack header at the start of Block (MPEG-1 or
// MPEG-2 pack), or -1 when the block does not start with a whole pack
// header. 0 is a legal answer of a damaged header; callers treat 0 and -1
// alike as "unknown".
int32_t ReadPackMuxRate(const uint8_t *Block, size_t Length);

// Whether the stream's first sequence header within Length bytes gives a
// 625-line picture rate (25 or 50 a second): 1, 0 for a 525-line rate, -1
// when there is no such header or its rate is neither.
int SequenceIsPal(const uint8_t *Block, size_t Length);

} // namespace mpegdown
