// One video stream of the encoder: converts each picture into mvenc's frame
// ring, codes it, and hands the coded bytes, the per-picture thumbnail flags
// and the thumbnails to the multiplexer core through its EsChannel.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/mvenc/mvenc.h"
#include "codec/psmux/aligned_buffer.h"
#include "codec/psmux/picture_converter.h"
#include "codec/psmux/psmux.h"
#include "codec/psmux/psmux_core.h"

namespace psmux {

class VideoStream {
public:
  ~VideoStream() { close(); }

  DWORD open(uint32_t CpuFeatures);
  DWORD setParameters(const PsmuxVideoParam &Param);
  DWORD makeBuffers();
  uint32_t latencyMs() const;
  DWORD putPicture(const PsmuxVideoData &Data);
  // After a pack round: drops the bytes and flags the core took and the
  // thumbnails of the Flagged pictures that started in this stream's pack.
  DWORD giveBack(uint32_t Flagged);
  const uint8_t *currentThumbnail() const { return Thumbs.data(); }
  uint32_t thumbnailBytes() const { return ThumbSize; }
  bool thumbnailsOn() const { return ThumbnailsOn; }
  void close();

  EsChannel Channel{};
  EsConsumptionReport *Report = nullptr;
  const MvencParam &encoderParam() const { return *Param; }

private:
  HMVENC Encoder = nullptr;
  std::unique_ptr<MvencParam> Param;
  std::unique_ptr<PictureConverter> Converter;
  int32_t CodePath = 0;
  uint32_t InputFormat = 0;
  uint32_t InputWidth = 0;
  uint32_t BitRate = 0;
  uint32_t FrameRateCode = 0;
  bool ThumbnailsOn = false;
  uint32_t ThumbSize = 0;       // bytes of one thumbnail
  AlignedBuffer Coded;
  AlignedBuffer Flags;
  uint32_t FlagCapacity = 0;
  AlignedBuffer Thumbs;         // ThumbCount slots, then spare slots the encoder may write past a full ring
  uint32_t ThumbCount = 0;
  uint32_t ThumbFill = 0;
};

// The encoder words a video stream sets from its parameters and code path.
void fillMvencParam(const PsmuxVideoParam &V, int32_t CodePath, MvencParam &P);

// Frame period in milliseconds by frame_rate_code (0-8), for latencies.
extern const uint32_t FramePeriodMs[9];

} // namespace psmux
