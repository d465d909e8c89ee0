// What the splitter learns of its streams from their first headers, and the
// media types it offers for them.
#pragma once

#include "platform/dshow/base/media_type.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavisk::dshow::mpegsplit {

struct VideoFormat {
  bool Mpeg2 = false;
  int Width = 0, Height = 0;
  int AspectCode = 0, FrameRateCode = 0;
  uint32_t BitRate = 0;         // bit/s; 0 when the stream gives the variable-rate mark
  REFERENCE_TIME FramePeriod = 0;
  int Profile = 0, Level = 0;   // from the extension
  std::vector<uint8_t> Headers; // sequence header, matrices and its extensions, start codes included
};

// Finds the first sequence header in an elementary stream's head and reads
// it with its extensions. False while the header or what follows it up to
// the next start code is not all in Es.
bool findVideoFormat(const uint8_t *Es, size_t Size, VideoFormat &Format);

struct AudioFormat {
  bool Mpeg2 = false;        // the lower sampling rates
  int Layer = 0;             // 1, 2 or 3
  uint32_t BitRate = 0;      // bit/s
  uint32_t SampleRate = 0;
  int Mode = 0;              // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int ModeExtension = 0;
  int Emphasis = 0;
  bool Protected = false, Copyright = false, Original = false, Private = false;
  int Channels() const { return Mode == 3 ? 1 : 2; }
  bool Padded = false;
  int SamplesPerFrame() const { return Layer == 1 ? 384 : (Layer == 3 && Mpeg2) ? 576 : 1152; }
  // The frame's length in bytes, header included.
  size_t FrameBytes() const;
};

// Reads four bytes as an MPEG audio frame header; false for anything that
// is not one (bad sync, reserved or free-format fields).
bool parseAudioHeader(const uint8_t B[4], AudioFormat &Format);
// The offset of the first frame header in Data[0, Size), or Size. A header
// whose frame ends inside Data must be followed there by another header of
// the same layer and rate, or by nothing but stuffing (0xFF or zero bytes)
// to the end of Data, as in a packet that holds a stream's last frame; a sync
// word by chance in frame data is passed over. Data is one audio stream's
// payload.
size_t findAudioFrame(const uint8_t *Data, size_t Size);

// The types offered on the pins.
CMediaType videoMediaType(const VideoFormat &Format);
CMediaType audioMediaType(const AudioFormat &Format);

} // namespace tavisk::dshow::mpegsplit
