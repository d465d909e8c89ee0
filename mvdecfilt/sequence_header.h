// The input sequence header: what the filter learns from the format block of
// an MPEG input type, and the copy it puts in front of the stream again
// after every reset so the decoder can start anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvdecfilt {

// Room for the kept header: a sequence header with both matrices and its
// extension takes 150 bytes.
constexpr uint32_t kStoredHeaderRoom = 156;

struct SequenceHeaderInfo {
  int32_t HorizontalSize = 0;
  int32_t VerticalSize = 0;
  uint32_t InputBufferSize = 0;   // bytes the input may run ahead of decoding
  int64_t FramePeriod = 0;        // 100 ns; 0 for a reserved frame rate code
  uint32_t StoredLength = 0;
  uint8_t Stored[kStoredHeaderRoom] = {};
};

// Frame period in 100 ns of a frame_rate_code; 0 for the reserved codes.
int64_t framePeriodOf(unsigned FrameRateCode);

// Parses the sequence header at the start of [Bytes, Bytes + Length) and, when
// a sequence extension follows, the extension. Returns true when the header
// is one the decoder takes; sets IsMpeg2 by the extension. Reads nothing
// past Length. On refusal the fields parsed before it stay overwritten.
bool parseSequenceHeader(const uint8_t *Bytes, size_t Length, SequenceHeaderInfo &Info, bool &IsMpeg2);

}  // namespace mvdecfilt
