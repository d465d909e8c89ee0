// The decoder instance and the functions of its stages, grouped by the file
// that defines them.
#pragma once

#include <cstdint>
#include <vector>

#include "recoder/decoder/band_output.h"
#include "recoder/decoder/bit_cursor.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/frame_store.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/output_routines.h"

namespace mvdec {

enum PictureCodingType { PT_I = 1, PT_P = 2, PT_B = 3, PT_D = 4 };
enum PictureStructure { PS_TOP = 1, PS_BOTTOM = 2, PS_FRAME = 3 };

// Post-processing parameters (from the stream's private record or the
// descriptor).
struct PostParams {
  int32_t On = 0, TemporalIIR = 0, IIRMode = 0, HorizontalDeblock = 0, VerticalDeblock = 0, DBmode = 0,
          Divisor = 0, Threshold = 0;
  bool operator==(const PostParams &) const = default;
};

// The private user-data record that carries post-processing hints.
struct PostprocHintRecord {
  bool Valid = false;
  int32_t Deinterlace = 0;
  PostParams Params;
};

// Motion state of one macroblock, also what skipped macroblocks repeat.
struct MotionState {
  int Flags = 0;          // MB_FORWARD / MB_BACKWARD
  int MotionType = 1;     // 1 frame, 2 field, 3 16x8, 4 dual prime
  int FieldSelect[2][2];  // [vector][direction]
  int Vector[2][2][2];    // [vector][direction][horizontal, vertical], half-pels as predicted
  int DmVector[2];        // dual prime differential
};

}  // namespace mvdec

// The public header's opaque handle type.
struct DecoderInstance {
  using FrameStore = mvdec::FrameStore;
  using PostParams = mvdec::PostParams;

  // The caller's cursor, bound at Init; the descriptor of the call.
  const uint8_t **CurP = nullptr;
  const uint8_t **EndP = nullptr;
  int32_t *BitP = nullptr;
  DecodeFrameDesc *Desc = nullptr;

  mvdec::PixelDsp Dsp{};
  const mvdec::RoutineTable *Routines = nullptr;

  // Stream state.
  bool NeedSequence = true;
  bool Mpeg2 = false;
  int HSize = 0, VSize = 0;
  int FrameRateCode = 0, BitRate = 0, VbvSize = 0;
  int ProgressiveSequence = 1, ChromaFormat = 1, LowDelay = 0;
  int MbCols = 0, MbRows = 0, BlocksPerMb = 6;
  int AllocWidth = 0, AllocHeight = 0;
  // Quantiser matrices in raster order: intra luma, non-intra luma, intra
  // chroma, non-intra chroma.
  uint8_t Matrix[4][64];
  // Per picture: internal coefficient index and matrix weight of each scan
  // position, for each matrix.
  uint8_t ScanIndex[64];
  uint16_t Weight[4][64];

  // GOP and picture state.
  int PictureCounter = 0;
  int TemporalRef = 0, PictureType = 0;
  int FCode[2][2] = {};  // [forward/backward][horizontal/vertical], minus 1
  int FullPel[2] = {};
  int IntraDcPrecision = 0, PictureStructure = mvdec::PS_FRAME, TopFieldFirst = 0, FramePredFrameDct = 1;
  int ConcealmentMv = 0, QScaleType = 0, IntraVlcFormat = 0, AlternateScan = 0, RepeatFirstField = 0;
  int Chroma420Type = 1, ProgressiveFrame = 1, FirstField = 0, BottomField = 0;
  int ActiveMask = 7;
  int BFieldCounter = 0;
  bool Discontinuity = true;
  bool ErrorFlag = false;       // a zero marker bit in a header; the next slice clears it
  bool DirectOutput = false;
  bool Deinterlace = false;     // de-interlacing switch of the picture
  bool UsedForward = false, UsedBackward = false;  // some macroblock of the picture predicted so
  bool InPlace[2] = {};         // forward, backward macroblocks may be predicted in place (recon.cpp)

  mvdec::PostprocHintRecord Hint;
  PostParams PostInForce;

  // Frame stores. The two references rotate through RefStore: Older and
  // Newer point at them.
  FrameStore RefStore[2];
  FrameStore *Older = &RefStore[0];
  FrameStore *Newer = &RefStore[1];
  FrameStore BStore, PostStore, Current, FwdTop, FwdBottom, BwdTop, BwdBottom, Scratch;

  std::vector<int32_t> MbX, MbY;
  std::vector<uint8_t> LineBufferRaw;
  uint8_t *LineBuffer = nullptr;
  std::vector<uint8_t> PostWork;   // the luma being post-processed
  mvdec::BandOutput Band;          // the output picture's conversion in bands (output_stage.cpp)

  // Macroblock buffers.
  alignas(32) int16_t Blocks[6][64] = {};
  uint32_t BlockMask[6] = {};
  alignas(32) uint8_t PredF[mvdec::kPredBytes] = {};
  alignas(32) uint8_t PredB[mvdec::kPredBytes] = {};
};

namespace mvdec {

// picture.cpp: headers, frame stores and picture flow.
void parseSequenceHeader(DecoderInstance &D, BitCursor &C);
void parseGopHeader(DecoderInstance &D, BitCursor &C);
// Parses a picture header and decodes or skips the picture, setting the
// descriptor's output fields.
void handlePicture(DecoderInstance &D, BitCursor &C);
// Outputs the held newer reference if complete; answers its type or 0.
int flushHeld(DecoderInstance &D);
// Steps through extension and user-data start codes up to the next other
// start code, leaving the cursor on it.
void extensionLoop(DecoderInstance &D, BitCursor &C);

// slice.cpp: slices, macroblocks and coefficients.
void decodeSlices(DecoderInstance &D, BitCursor &C);

// output_stage.cpp: output of a picture, per-macroblock output, direct output.
void outputPicture(DecoderInstance &D, FrameStore &Store);
void outputMacroblock(DecoderInstance &D, int X, int Y);
bool decideDirectOutput(const DecoderInstance &D);
// Whether the sequence's pictures have the size the caller's buffer is made
// for (or the caller takes any size).
bool outputSizeFits(const DecoderInstance &D);
void parsePostprocRecord(DecoderInstance &D, BitCursor &C);

// postproc.cpp: deblocking and the temporal filter on the luma.
// Filters Src's luma (Width x Height, pitch of Src) into Dst's luma, which
// holds the previous post-processed picture.
void postprocessLuma(const PostParams &P, const FrameStore &Src, FrameStore &Dst, std::vector<uint8_t> &Work);

}  // namespace mvdec
