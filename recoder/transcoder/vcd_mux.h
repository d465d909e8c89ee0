// The VideoCD-type system-stream multiplexer: MPEG-1 video and Layer II
// audio into packs of 2324 bytes (a CD sector's payload), two system-header
// packs first, audio packs in a fixed interleave, each audio pack ending in
// 20 zero bytes, and a last pack carrying the program end code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where the multiplexer takes encoded audio from (the audio encoder's staging).
class AudioPacketSource {
public:
  virtual ~AudioPacketSource() = default;
  // Copies up to Want bytes; fewer only when no further frame can be encoded now.
  virtual size_t take(uint8_t *Out, size_t Want) = 0;
  // Audio frames encoded so far.
  virtual uint64_t framesEncoded() const = 0;
};

// One picture of an encode call's output, in stream order.
struct MuxPicture {
  int32_t nType;             // 1 I, 2 P, 3 B
  uint32_t nBytes;
  uint32_t nPresentation;    // presentation index from the start of the stream
  int32_t nSceneMark;        // 1 or 2: a scene change
  uint32_t nStartCodeOffset; // of the picture start code within its bytes
};

enum : int32_t {
  VCDMUX_OK = 0,
  VCDMUX_BAD_LAYOUT = 65537,
  VCDMUX_ZERO_RATE = 65538,
  VCDMUX_NO_MEMORY = 65539,
  VCDMUX_NO_STREAMS = 65540,
  VCDMUX_NO_VIDEO_RATE = 65541,
  VCDMUX_NO_AUDIO_RATE = 65542,
  VCDMUX_PACK_TOO_LONG = 65543,
};

class VcdMultiplexer {
public:
  static constexpr size_t kPackBytes = 2324;
  static constexpr size_t kAudioPayload = 2279;
  static constexpr size_t kVideoPayload = 2296;

  struct Setup {
    int32_t nFrameRateCode = 3;
    double dVideoRate = 1151929.1;
    double dAudioRate = 224000.0;
    int32_t nAudioLayer = 2;      // 2 Layer II, 3 Layer I
    int32_t nFrequencyIndex = 0;  // 0 44100, 1 48000, 2 32000 Hz
  };

  // The values derived from the rates at opening.
  struct Derived {
    uint32_t nMuxRate;          // bit/s
    uint32_t nMuxRateField;     // 50-byte units
    uint32_t nPackDuration;     // 90 kHz
    uint32_t nPictureDuration;  // 90 kHz
    uint32_t nAudioFrameBytes;
    uint32_t nVideoBufferBits;
    uint64_t nTimeOffset;       // T0, 90 kHz
    uint32_t nFirstAudioPack;   // first interleaved audio pack
    uint32_t nLastEarlyAudioPack;
    uint64_t nQuota, nRemainder, nDivisor;
    uint32_t nVideoStdCode;
    uint32_t nBufferPacks;
  };

  static int32_t open(const Setup &S, AudioPacketSource *Audio, std::unique_ptr<VcdMultiplexer> &Out);

  const Derived &derived() const { return D; }
  // Whether pack N is an audio pack; advances the interleave, so ask once per pack in order.
  bool nextPackIsAudio(uint32_t N);

  // Writes packs 0 and 1; returns their bytes (a run of its own).
  size_t writeHeaders();
  // Starts packing one encode call's output (copied).
  void setBatch(const MuxPicture *Pictures, size_t Count, const uint8_t *Bytes, size_t Size);
  bool batchDone() const { return BatchPos >= BatchBytes.size(); }
  // Packs until a run is complete (returns its bytes, at output()) or the
  // batch is used up (returns 0; the open pack waits for the next batch).
  size_t packVideo();
  // Ends the video: closes the last video pack and hands out the run.
  size_t flushVideo();
  // One more pack of the remaining audio per call; Finished after the last pack.
  size_t flushAudio(bool &Finished);

  const uint8_t *output() const { return Out.data(); }
  const std::vector<uint32_t> &sceneChanges() const { return Scenes; }
  uint32_t packsWritten() const { return NextPack; }

private:
  VcdMultiplexer(const Setup &S, AudioPacketSource *Audio, const Derived &D);
  uint8_t *beginPack();
  void writePackHeader(uint8_t *Pack, uint32_t Index);
  void writeAudioPack();
  void topUpAudio();
  void closeAudio();
  size_t handOut();
  bool runBoundaryNext() const;

  Setup S;
  AudioPacketSource *Audio;
  Derived D;
  std::vector<uint8_t> Out;
  size_t OutLen = 0;
  bool HandedOut = false;
  std::vector<uint32_t> Scenes;
  uint32_t NextPack = 0;
  // Interleave.
  uint64_t AudioPacks = 0, Granted = 0;
  uint32_t VideoSinceAudio = 0, Quota = 0, LastAudioPack = 0;
  // The video pack being filled.
  uint8_t *VideoPack = nullptr;
  size_t VideoRoom = 0;
  bool VideoStamped = false, VideoScene = false, FirstVideoPack = true;
  uint64_t Dts = 0;
  // The batch.
  std::vector<MuxPicture> Pictures;
  std::vector<uint64_t> PictureStart;  // cumulative offset of each picture's start code
  std::vector<uint8_t> BatchBytes;
  size_t BatchPos = 0;
  bool BatchFirst = true;
  // A partial audio pack: room left between its data and the trailer.
  uint8_t *AudioPack = nullptr;
  size_t AudioRoom = 0;
};
