// The program-stream demultiplexer: walks an MPEG-1 or MPEG-2 program stream
// one input block at a time, learns its streams into the caller's tables and
// routes the payload of the selected video and audio streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recoder/transcoder/byte_queue.h"
#include "recoder/transcoder/transcoder.h"

// Where the selected video stream's payload goes (the video decoder's input
// buffer). It takes all the bytes or none.
class VideoPayloadSink {
public:
  virtual ~VideoPayloadSink() = default;
  virtual bool append(const uint8_t *Bytes, size_t N) = 0;
};

// Results of demultiplexing one block.
enum DemuxResult : int32_t {
  DEMUX_DONE = 0,          // the block is used up
  DEMUX_AUDIO_FULL = 1,    // used up, and the audio queue is nearly full
  DEMUX_VIDEO_OVERFLOW = 2,
  DEMUX_AUDIO_OVERFLOW = 3,
  DEMUX_PARSE_FAILURE = 4,
  DEMUX_END_CODE = 5,
};

// Queue states of a side (the transcoder's data state words).
enum : uint16_t { DATA_OVERFLOW = 32, DATA_RESET = 48, DATA_LAST_INPUT = 64, DATA_HELD = 80 };

class ProgramStreamDemuxer {
public:
  static constexpr size_t kHeaderQueueBytes = 2048;
  static constexpr size_t kAudioQueueBytes = 131072;
  // Below this much room in the audio queue the caller should drain it first.
  static constexpr size_t kAudioLowWater = 13107;

  ProgramStreamDemuxer(VideoPayloadSink *Video, ByteQueue *Audio) : VideoSink(Video), AudioQueue(Audio) {}

  // The queue that selected audio goes to from now on.
  void bindAudio(ByteQueue *Audio) { AudioQueue = Audio; }
  // Forgets everything demultiplexed (parse state, counts, the header queue,
  // the end code met).
  void rearm();
  int32_t demultiplex(SystemStreamInfo &Info, TranscodeInBuffer &Block);

  bool endCodeSeen() const { return EndCode; }
  uint16_t videoState() const { return VideoState; }
  uint16_t audioState() const { return AudioState; }

private:
  class Cursor;
  enum class Target : uint8_t { Video = 1, Audio = 2, None = 7 };

  bool parseFirstPack(SystemStreamInfo &Info, Cursor &C);
  int32_t parseStartCode(SystemStreamInfo &Info, Cursor &C);
  bool parsePacketHeader(uint32_t PackLayer, Cursor &C, uint64_t &Stamp, bool &HasStamp, uint32_t &HeaderBytes);
  int32_t routePayload(Target T, const uint8_t *Bytes, size_t N);
  int32_t handlePacket(SystemStreamInfo &Info, Cursor &C, uint8_t Id);

  VideoPayloadSink *VideoSink;
  ByteQueue *AudioQueue;
  ByteQueue HeaderQueue{kHeaderQueueBytes};
  uint8_t ParseState = 8;  // 8: expect a pack and a system header; 7: any start code
  uint32_t SkipCount = 0;
  uint32_t PendingCount = 0;
  Target PendingTarget = Target::None;
  uint8_t PendingId = 0;
  bool EndCode = false;
  uint16_t VideoState = DATA_RESET;
  uint16_t AudioState = DATA_RESET;
  // Audio slots whose first frame header was read (bit per slot).
  uint64_t AudioHeaderRead = 0;
  // A packet the video sink could not take is parsed again from its length
  // field at the next call; this holds its stream id until then.
  int ResumeCode = -1;
};
