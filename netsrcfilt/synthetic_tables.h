// Fixed bytes of the synthetic stream's templates.
#pragma once

#include <cstdint>

namespace netsrc {

// The non-intra quantiser matrix every synthetic sequence header loads.
extern const uint8_t SyntheticNonIntraMatrix[64];
// The MPEG-1 sector stream: its pack header (clock 0, mux rate 3528), its
// system header, and what follows the sequence header in sector 1 (a GOP
// header, user data and the start of a picture).
extern const uint8_t Mpeg1SectorPackHeader[12];
extern const uint8_t Mpeg1SystemHeader[15];
extern const uint8_t Mpeg1AfterSequenceHeader[24];
extern const uint8_t Mpeg1AudioPacket[17];
// The MPEG-2 system header's stream lines after its rate bound.
extern const uint8_t Mpeg2SystemHeaderTail[9];

} // namespace netsrc
