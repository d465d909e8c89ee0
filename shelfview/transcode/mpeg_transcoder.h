// CMpegTranscoder: one conversion of a capsule's MPEG-2 program stream to a
// VideoCD-type MPEG-1 system stream through the transcoder library. The
// object owns every record the transcoder asks its caller to hold (the
// source and target stream tables, two 64 KiB input blocks naming each other
// as continuation, the output record, the option records), fixes the target
// (MPEG-1 in the source's line standard, the group length) and turns the
// transcoder's decode-error reports into an optional message box.
//
// Calling order:
//   1. SetSourceWidth.
//   2. Init with consecutive blocks (at most 65536 bytes) from the start of
//      the source until it returns 1; stop on -1. A source that ends before
//      that may be flushed with Init(nullptr, 0).
//   3. From the start of the source again: Input with each block (-1 for
//      the first is normal: it waits for its successor), then Output once
//      and, while Input returned 1, again until Output returns 0.
//   4. At the end of the source LastInput, then Output until it returns 6.
// Take the bytes of every Output call whatever its result. A call out of
// this order, or a block over 65536 bytes, is refused with Refused and
// lastError() says why; the transcoder is not called.
//
// One thread at a time; the error box runs a modal loop on the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shelfview/transcode/transcoder_calls.h"

namespace shelfview {

// What Output tells its caller besides the bytes.
struct SceneChangeMark {
  uint8_t bSceneChange; // 1 when the bytes just handed out hold the start of a scene change
  uint64_t nPosition;   // offset in the whole output just past the pack in which it begins
};

// Where a conversion takes its settings from.
struct TranscoderSettings {
  // The group-length text; a non-empty text's decimal value replaces the
  // line standard's default (15 or 18). Read once per set-up.
  std::function<std::string()> GopLimitText;
  // Whether a syntax error is shown in a message box. Read per error.
  std::function<bool()> ShowErrorInfo;
};

// No group-length text; "ShowErrorInfo" of the running application's
// profile section "Settings" (0 without an application).
TranscoderSettings defaultTranscoderSettings();
// "ShowErrorInfo" of the running application's profile section "Settings".
bool showErrorInfoOfProfile();
// The explorer's: its "GOPLimit" value of the suite's transcoder key.
TranscoderSettings explorerTranscoderSettings();

class CMpegTranscoder {
public:
  static constexpr uint32_t kBlockBytes = 65536;

  // Results beyond the transcoder's own.
  static constexpr int32_t NoTranscoder = -1; // Init: no transcoder, or a source it cannot read
  static constexpr int32_t Stored = -1;       // Input: the block waits for its successor
  static constexpr int32_t SmallBuffer = -1;  // Output: less than 65536 bytes of room
  static constexpr int32_t Refused = -2;      // out of order or a block too large; nothing done

  // Init results.
  static constexpr int32_t NeedMore = 0;
  static constexpr int32_t Ready = 1;

  explicit CMpegTranscoder(TranscoderSettings Settings = defaultTranscoderSettings(),
                           const TranscoderCalls &Calls = recoderCalls());
  virtual ~CMpegTranscoder();
  CMpegTranscoder(const CMpegTranscoder &) = delete;
  CMpegTranscoder &operator=(const CMpegTranscoder &) = delete;

  // A new object, or null when memory runs out.
  static std::unique_ptr<CMpegTranscoder> create(TranscoderSettings Settings = defaultTranscoderSettings(),
                                                 const TranscoderCalls &Calls = recoderCalls());

  void SetSourceWidth(uint32_t Width) { SourceWidth = Width; }

  // Bit625Lines non-zero for a 625-line source. -1 when no transcoder could
  // be made or it cannot read the source (lastError says which), 0 while
  // more data is needed, 1 when set up: restart from the source's start.
  int32_t Init(const uint8_t *Data, uint32_t Length, uint32_t Bit625Lines);
  // -1 when the block was only stored, else the transcoder's input result.
  int32_t Input(const uint8_t *Data, uint32_t Length);
  int32_t LastInput();
  // Length: in the room of Buffer, out the bytes written. -1 (length 0) for
  // less than 65536 bytes of room, else the transcoder's output result with
  // a decode error (7) reported and turned into 1.
  int32_t Output(uint8_t *Buffer, int32_t *Length, SceneChangeMark *Mark);

  // Why the last call was refused or failed; empty when none was.
  const std::string &lastError() const { return Error; }

private:
  enum class Phase { Probing, Converting, Ended, Failed };

  void resetTables();
  void storeBlock(const uint8_t *Data, uint32_t Length);
  bool streamsKnown() const;
  int32_t gopLength(bool Lines625) const;
  void setTarget(bool Lines625);
  void reportDecodeError();
  int32_t refuse(const char *Why);
  static int32_t next(int32_t Index) { return Index ^ 1; }

  const TranscoderCalls &Calls;
  TranscoderSettings Settings;
  uint32_t SourceWidth = 720;
  TranscodeHandle *Handle = nullptr;
  int32_t WriteIndex = 0;
  int32_t ReadIndex = 0;
  bool FirstBlock = true;
  Phase State = Phase::Probing;
  std::string Error;

  SystemStreamInfo Source{};
  TranscodeTarget Target{};
  AudioStreamInfo SourceAudio[kAudioSlots]{};
  AudioStreamInfo TargetAudio[kAudioSlots]{};
  VideoStreamInfo SourceVideo[kVideoSlots]{};
  VideoStreamInfo TargetVideo[kVideoSlots]{};
  TranscodeInBuffer In[2]{};
  uint8_t Blocks[2][kBlockBytes];
  TranscodeOutBuffer Out{};
  TranscodeOptions Options{};
  uint32_t VideoOptions[21]{}; // 84 bytes
  uint32_t AudioOptions[5]{};  // 20 bytes
  TranscodeInBuffer *LastHandedIn = nullptr;
};

} // namespace shelfview
