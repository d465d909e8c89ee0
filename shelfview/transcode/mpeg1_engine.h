// The MPEG-1 conversion engine of the converting export and copy: it feeds
// an open capsule's movie data to the transcoder, hands the converted
// chunks to its caller, and makes one index record per scene that the
// transcoder reports, with a thumbnail of the scene's first converted bytes
// and the audio kind the source's index gives for its position.
//
// Every failure shows its message and cancels the progress; the engine
// then stops and the caller cleans up.
#pragma once

#include "shelfview/lib/worker_db.h"
#include "shelfview/lib/worker_progress.h"
#include "shelfview/transcode/conversion_transcoder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shelfview {

class CTapeApi;
class CMpegThumbnail;

constexpr size_t kIndexRecordBytes = 7220;
constexpr size_t kThumbnailBytes = 7200;
constexpr size_t kThumbnailPixelsBytes = 80 * 60 * 3;
// How far before the converted position of an audio change its kind mark
// lies.
constexpr uint64_t kAudioMarkLead = 85988;

// Decodes the first picture of Size converted bytes into an 80 x 60 picture
// in 24-bit colour; false when none can be decoded.
using ThumbnailDecoder = std::function<bool(const uint8_t *Bytes, size_t Size,
                                            std::array<uint8_t, kThumbnailPixelsBytes> &Picture)>;

// The explorer's picture decoder as the engine's thumbnail decoder: the
// first intra picture shrunk to 80 x 60. A block without a picture, or a
// missing decoder library, gives a black picture, never a stale one.
ThumbnailDecoder PictureThumbnails(CMpegThumbnail &Decoder);

// The 7,200-byte thumbnail: two colour bytes' upper halves to one byte.
std::array<uint8_t, kThumbnailBytes> PackThumbnail(const std::array<uint8_t, kThumbnailPixelsBytes> &Picture);
// One index record of the engine.
std::array<uint8_t, kIndexRecordBytes> MakeIndexRecord(uint32_t Number, uint8_t AudioKind, uint64_t Position,
                                                        const std::array<uint8_t, kThumbnailBytes> &Thumbnail);

class Mpeg1Engine {
public:
  struct Setup {
    WorkerDb *Db = nullptr;
    CTapeApi *Api = nullptr;
    HWND Window = nullptr;
    TapeInfo *Source = nullptr;     // open for reading
    ConversionTranscoder *Transcoder = nullptr;
    WorkerProgress *Progress = nullptr;
    uint64_t Estimate = 0;          // the percentage's base
    bool Lines625 = false;
    // The source's index read position is first moved to 328 (its header
    // was not read before).
    bool SeekIndexFirst = false;
    // Converted bytes; false when they could not be kept (the sink has
    // shown why; the engine cancels).
    std::function<bool(const uint8_t *, uint32_t)> WriteOutput;
    // An index record; its result is not examined.
    std::function<void(const uint8_t *, uint32_t)> WriteRecord;
    ThumbnailDecoder Thumbnail;     // none: black thumbnails
    std::function<void(const std::string &)> Trace;
  };

  explicit Mpeg1Engine(Setup S);

  // The main loop and the first finishing step. False when cancelled.
  bool Run();

  uint64_t OutputTotal() const { return Total; }
  uint32_t RecordCount() const { return Records; }

private:
  bool ReadBlock(uint32_t &Got);
  void ConversionTurn(uint32_t Got);
  void OutputLoop(bool DataEnded);
  void SceneStep(const uint8_t *Chunk, uint32_t Length, const SceneChangeMark &Mark);
  void ProgressStep();
  void NextAudioMark();
  void WriteSceneRecord();
  void AppendToScene(const uint8_t *Bytes, size_t Length);
  void Fail(const char *Text);

  Setup S;
  std::vector<uint8_t> Block;
  std::vector<uint8_t> Scene;
  size_t Fill = 0;
  uint64_t SourceRate = 0;
  bool Probing = true;
  bool FirstTurn = true;
  int32_t LastInputResult = 0;
  uint64_t Total = 0;
  uint32_t Records = 0;
  uint64_t Pending = 0;
  uint8_t CurrentKind = 1;
  uint8_t RecordKind = 1;
  uint64_t NextMark = 0;
  bool ClockStarted = false;
  int64_t ClockStart = 0;
  int EmptyOutputs = 0;
};

} // namespace shelfview
