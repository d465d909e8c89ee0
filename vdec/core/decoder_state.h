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
// The kernels they call come from the build's kernel set (see
// kernels/kernel_set.h): vdecmmx, vdecpen and vdecpenq compile these same
// stages, each against its own set. Sizes and positions in the stores,
// the macroblock origins and the prediction buffers are in the set's
// samples: halved each way where KernelSet::kScaleShift is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"
#include "vdec/kernels/converter.h"
#include "vdec/kernels/kernel_set.h"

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

// The macroblock layer's work areas. Prediction blocks are B x B samples
// (B = 8 >> kScaleShift), rows B apart, in the order Y0 Y1 Y2 Y3 Cb Cr.
struct alignas(32) MacroblockBuffer {
  uint8_t B[384];
};

struct alignas(32) CoefBuffer {
  KernelSet::Coef Block[6][KernelSet::kCoefsPerBlock];
};

// Why the last sequence header was not accepted.
enum class Refusal { None, Size, ChromaFormat, Memory };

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

#if VDEC_HAS_POST_PROCESSING
// The eleven post-processing values the output stage last used.
struct PostCache {
  int32_t Switch = 0;
  int32_t Values[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
#endif

// A picture going out into the caller's buffer in bands of rows while the
// slices are decoded, so that the conversion reads rows still in cache
// (output_stage.cpp).
struct OutputBand {
  int Slot = -1;   // the picture going out so, or -1
  int Done = 0;    // its rows already converted
  int Reach = 0;   // the macroblock row the slices have reached
  int Width = 0, Rows = 0;
  BandConverter Convert = nullptr;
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
  Refusal SequenceRefusal = Refusal::None;

  // Quantiser matrices in raster order.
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
  // Field pictures. The two fields of a frame are decoded into one store
  // and delivered together: the first field begins the picture (the store
  // roles rotate), the second ends it. OpenField is the structure (1 top,
  // 2 bottom) of a first field whose second has not come yet, 0 for none;
  // OpenFieldType its picture coding type and OpenFieldDecoded whether it
  // was decoded (its second field follows its decision).
  bool FieldPicture = false;
  bool SecondField = false;
  int OpenField = 0, OpenFieldType = 0;
  bool OpenFieldDecoded = false;

  // Macroblock origins by address, grown with the picture.
  std::vector<int32_t> MbOriginX, MbOriginY;
  int TableMbWidth = 0, TableMbHeight = 0;
  int LastMbRow = 0;

  // Frame stores: slots 0-2 decode, slot 3 holds the post-processed
  // luminance (vdecmmx only).
  FrameStore Stores[4];
  int SlotCount = 0;
  int CachedGeometry[4] = {0, 0, 0, 0};
  int OlderRef = 0, NewestRef = 1, BStore = 2, Current = 0;
  int Pending[4] = {0, 0, 0, 0};
  int PostSlot = 9999;

#if VDEC_HAS_POST_PROCESSING
  // Output stage.
  PostCache Post;
  PostParamBlock Params{};
#endif
  OutputBand Band;

  // Work areas of the macroblock layer: the opposite-parity prediction of
  // dual-prime macroblocks (the first goes straight into the store, as do
  // both directions of bidirectional ones), and the coefficients. They
  // belong to the decoder, not to the process, so the builds' kernels share
  // no scratch.
  MacroblockBuffer Pred2;
  CoefBuffer Coef;

  // Pictures damaged by invalid header values (counted for tests).
  uint32_t DamagedPictures = 0;
};

// The one decoder of the process (state.cpp).
extern DecoderState gState;
inline DecoderState &state() { return gState; }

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
int shownSlot();                        // the slot endPicture will output, or -1

// picture.cpp
int decodePicture();                    // the slice loop; returns endPicture()

// output_stage.cpp
void outputPicture(int Slot);
void beginBandOutput();                 // after beginPicture
void bandOutputReaches(int MbRow);      // a slice starts in MbRow

}  // namespace vdec
