// The stream a source shows while the splitter connects. The splitter reads
// the start of a stream to learn its types and the end to learn its
// duration; for network and growing sources that would be slow, so these
// reads are answered from a made-up program stream with the real stream's
// first pack header (rate and clock) and picture format.
#pragma once

#include "netsrcfilt/mpeg_headers.h"

namespace netsrc {

// Bytes of the block BuildWhole builds for each kind of first header.
constexpr size_t Mpeg2WholeBytes = 1536 * Mpeg2PackBytes;
constexpr size_t Mpeg1WholeBytes = 200 * Mpeg1SectorBytes;

// The first Destination.size() bytes of the synthetic stream starting at
// Position; past the block the destination gets zeros.
void buildWhole(const PackHeader &First, const StreamParams &Params, int64_t Position,
                std::span<uint8_t> Destination);
// Destination as the last Destination.size() bytes of a stream of Total
// bytes that ends with a program end code. Bytes outside the packs written
// (and the payload of plain video packets) keep what they held.
void buildTail(const PackHeader &First, const StreamParams &Params, std::span<uint8_t> Destination, int64_t Total);

} // namespace netsrc
