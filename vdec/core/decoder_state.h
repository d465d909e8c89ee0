// The decoder's one state record and the entry points between its stages.
//
// The library decodes one stream per process: every piece of state lives in
// the single DecoderState below, and calls must not overlap.
//
// Stages, in the order of a frame call:
//   exports.cpp       the four exports and the per-call frame driver
//   headers.cpp       cursor reads, start codes, headers and extensions
//   frame_stores.cpp  stores, decode-or-skip, display order
//   picture.cpp       slices, macroblocks, motion vectors, prediction
//   blocks.cpp        coefficient decoding and reconstruction
//   output_stage.cpp  post-processing and colour conversion
//   state.cpp         the one DecoderState
// The kernels they call are declared in kernels/kernels.h; each build of
// the library links one implementation of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"
#include "vdec/kernels/kernels.h"

namespace vdec {

// Largest picture accepted, in pixels each way: bounds the memory one
// sequence header can make the decoder allocate.
constexpr int kMaxPictureSide = 4096;

struct Plane {
  std::unique_ptr<uint8_t[]> Raw;
  uint8_t *Data = nullptr;  // Raw rounded up to 32 bytes
  int Width = 0;            // also the row pitch
  int Height = 0;
};

struct FrameStore {
  Plane P[3];  // Y, Cb, Cr
};

// Picture coding extension fields (MPEG-1 values set by the picture header).
struct PictureCoding {
  int IntraDcPrecision = 0;
  int PictureStructure = 3;
  int TopFieldFirst = 0;
  int FramePredFrameDct = 1;
  int ConcealmentVectors = 0;
  int QScaleType = 0;
  int IntraVlcFormat = 0;
  int AlternateScan = 0;
  int RepeatFirstField = 0;
  int Chroma420Type = 1;
  int ProgressiveFrame = 1;
};

// The eleven post-processing values the output stage last used.
struct PostCache {
  int32_t Switch = 0;
  int32_t Values[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct DecoderState {
  // Caller's cursor words and the descriptor of the call in progress.
  const uint8_t **CurrentP = nullptr;
  const uint8_t **EndP = nullptr;
  int32_t *BitOffsetP = nullptr;
  DecodeFrameDesc *Desc = nullptr;

  bool SequenceWait = true;
  bool Discontinuity = true;

  // Sequence.
  bool Mpeg2 = false;
  int HorizontalSize = 0, VerticalSize = 0;
  int MbWidth = 0, MbHeight = 0;
  int ProgressiveSequence = 1, ChromaFormat = 1, LowDelay = 0;
  int BlocksPerMb = 6;
  int ChromaShiftX = 1, ChromaShiftY = 1;
  bool SequenceRefused = false;  // the last sequence header was not accepted

  // Quantiser matrices in the transform layout.
  int32_t DefaultIntra[64], DefaultNonIntra[64];
  int32_t LoadedIntra[64], LoadedNonIntra[64], LoadedChromaIntra[64], LoadedChromaNonIntra[64];
  const int32_t *LumaIntra = DefaultIntra, *LumaNonIntra = DefaultNonIntra;
  const int32_t *ChromaIntra = DefaultIntra, *ChromaNonIntra = DefaultNonIntra;

  // Group and picture.
  int RunningCounter = -1;  // decoding-order position in the group
  int ClosedGop = 0, BrokenLink = 0;
  int TemporalReference = 0, PictureType = 0;
  int FullPelForward = 0, FullPelBackward = 0;
  int RangeSize[4] = {0, 0, 0, 0};  // f_code - 1: forward h, v, backward h, v
  PictureCoding Coding;
  int BottomField = 0;
  int MbPerPicture = 0;

  // Macroblock origins by address, grown with the picture.
  std::vector<int32_t> MbOriginX, MbOriginY;
  int TableMbWidth = 0, TableMbHeight = 0;
  int LastMbRow = 0;

  // Frame stores: slots 0-2 decode, slot 3 holds the post-processed luminance.
  FrameStore Stores[4];
  int SlotCount = 0;
  int CachedGeometry[4] = {0, 0, 0, 0};
  int OlderRef = 0, NewestRef = 1, BStore = 2, Current = 0;
  int Pending[4] = {0, 0, 0, 0};
  int PostSlot = 9999;

  // Output stage.
  PostCache Post;
  PostParamBlock Params{};

  // Pictures damaged by invalid header values (counted for tests).
  uint32_t DamagedPictures = 0;
};

DecoderState &state();

// headers.cpp
int nextStartCode();                    // 0x100-0x1FF, or -1
int findStartCode(bool Resync);         // picture-level or resynchronisation kind
void skipBytes(int N);
void parseSequenceHeader();
void parseGroupHeader();
void parsePictureHeader();              // decodes or skips the picture
void buildDefaultMatrices();

// frame_stores.cpp
bool setUpStores(int LumaW, int LumaH, int ChromaW, int ChromaH);
void releaseAllStores();
bool allocateStore(int Slot);
bool decideSkip();                      // true: the picture is skipped (cursor moved on)
void beginPicture();
int endPicture();
int flushNewestReference();
void forgetPending();

// picture.cpp
int decodePicture();                    // the slice loop; returns endPicture()

// output_stage.cpp
void outputPicture(int Slot);

}  // namespace vdec
