// One AVI file of uncompressed planar 4:2:0 video ("I420") and 16-bit PCM
// sound, in the OpenDML form: the first RIFF list "AVI " with the headers,
// a legacy index of its own chunks and each stream's super index, then as
// many "AVIX" RIFF lists as the data needs, each below 1 GiB and each with
// a standard index per stream. The file is written under a working name
// and takes its own name when it is closed complete.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aviexport {

struct VideoFormat {
  uint32_t Width = 0, Height = 0;
  uint32_t RateNumerator = 30000, RateDenominator = 1001; // pictures a second
};

struct AudioFormat {
  uint32_t SampleRate = 0; // 0: no sound stream
  uint16_t Channels = 2;
};

class AviFile {
public:
  // A RIFF list is closed once it would grow past this many bytes.
  static constexpr uint64_t kRiffLimit = (uint64_t(1) << 30) - (uint64_t(16) << 20);

  AviFile() = default;
  ~AviFile();
  AviFile(const AviFile &) = delete;
  AviFile &operator=(const AviFile &) = delete;

  // RiffLimit: for tests, a smaller RIFF list size.
  bool Open(const std::string &Path, const VideoFormat &Video, const AudioFormat &Audio,
            uint64_t RiffLimit = kRiffLimit);
  bool WriteVideo(const uint8_t *Picture, uint32_t Size);
  bool WriteAudio(const uint8_t *Pcm, uint32_t Size);
  // Completes the indexes and headers and gives the file its name.
  bool Close();
  // Closes and deletes what was written.
  void Abandon();

  bool IsOpen() const { return File != INVALID_HANDLE_VALUE; }
  uint64_t SizeSoFar() const { return Position; }
  uint32_t VideoFrames() const { return TotalVideo; }

private:
  struct IndexEntry {
    uint64_t Offset; // of the chunk's data in the file
    uint32_t Size;
  };
  struct SuperEntry {
    uint64_t Offset;
    uint32_t Size;
    uint32_t Duration;
  };
  struct StreamIndex {
    char Id[4];
    std::vector<IndexEntry> Segment; // chunks of the current RIFF list
    std::vector<SuperEntry> Super;
    std::vector<IndexEntry> Legacy;  // chunks of the first RIFF list
    uint64_t Units = 0;              // frames or sample blocks written
    uint64_t SuperAt = 0;            // where its super index lies
  };

  bool WriteChunk(StreamIndex &S, const uint8_t *Data, uint32_t Size, uint64_t Units);
  bool StartRiff(bool First);
  bool EndRiff();
  bool WriteStandardIndex(StreamIndex &S, uint32_t Duration);
  bool Put(const void *Data, size_t Size);
  bool PutAt(uint64_t At, const void *Data, size_t Size);
  bool WriteHeaders();

  HANDLE File = INVALID_HANDLE_VALUE;
  std::string Final, Working;
  VideoFormat Video;
  AudioFormat Audio;
  uint64_t RiffLimit = kRiffLimit;
  uint64_t Position = 0;
  uint64_t RiffStart = 0, MoviStart = 0;
  bool FirstRiff = true;
  bool Failed = false;
  StreamIndex Streams[2]{};
  uint32_t TotalVideo = 0;
  uint32_t SegmentVideo = 0;
  uint64_t SegmentAudioUnits = 0;
  uint64_t AvihAt = 0, VideoStrhAt = 0, AudioStrhAt = 0, DmlhAt = 0;
  uint32_t MaxVideoChunk = 0, MaxAudioChunk = 0;
};

} // namespace aviexport
