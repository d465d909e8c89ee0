// What the MPEG-1 conversion engine needs of a transcoder: the calling
// order of CMpegTranscoder (probe until ready, then the stream again from
// its start block by block, output after each, the last input at the end).
// The real one is CMpegTranscoder; a test stands in with scene changes at
// the positions it chooses.
#pragma once

#include "shelfview/transcode/mpeg_transcoder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace shelfview {

class ConversionTranscoder {
public:
  virtual ~ConversionTranscoder() = default;
  virtual void SetSourceWidth(uint32_t Width) = 0;
  // -1 cannot start, 0 more data, 1 ready: feed the stream again.
  virtual int32_t Probe(const uint8_t *Data, uint32_t Length, bool Lines625) = 0;
  virtual int32_t Input(const uint8_t *Data, uint32_t Length) = 0;
  virtual int32_t LastInput() = 0;
  virtual int32_t Output(uint8_t *Buffer, int32_t *Length, SceneChangeMark *Mark) = 0;
};

using TranscoderFactory = std::function<std::unique_ptr<ConversionTranscoder>()>;

// The suite's transcoder behind CMpegTranscoder, with the explorer's
// settings.
TranscoderFactory realTranscoderFactory();

} // namespace shelfview
