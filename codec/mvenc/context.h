// The encoder context `Gv` and the records every stage shares: the
// per-picture record (PicParam), the per-slot macroblock arrays (MbParam), the
// GOP records and the engine error that unwinds to the export boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/mvenc/bitwriter.h"
#include "codec/mvenc/codepath.h"
#include "codec/mvenc/mvenc.h"
#include "codec/mvenc/ratecontrol.h"
#include "codec/mvenc/tile_offset.h"

namespace mvenc {

// An engine error: thrown anywhere below an export, caught by the export and
// returned as code | MVENC_SEVERITY_ERROR. Never leaves the library.
struct EngineError {
  uint32_t Code;
};
[[noreturn]] void raiseError(uint32_t Code);
void raiseWarning(Gv &G, uint32_t Code);

constexpr int kNumStages = 11;
constexpr int kDecimatedFrames = 7;
constexpr int32_t kNoLastIndex = 0x7FFFFFFF;

// Picture types and statuses.
enum PictureType : int32_t { kTypeI = 1, kTypeP = 2, kTypeB = 3, kTypeD = 4 };
enum PictureStatus : int32_t { kStatusOrdinary = 0, kStatusSceneChange = 2, kStatusFirst = 4, kStatusLast = 5 };

// Macroblock types of pucMbType.
enum MbKind : uint8_t { kMbBackward = 1, kMbForward = 2, kMbInterpolated = 3, kMbIntra = 4 };

// Words of the per-picture record.
enum PicWord : int {
  kPwCodingNo = 0,
  kPwDisplay = 1,
  kPwSlot = 2,
  kPwPrevRef = 4,
  kPwNextRef = 5,
  kPwRecon = 7,
  kPwType = 8,
  kPwStatus = 9,
  kPwIntraCost = 10,
  kPwPredCost = 11,
  kPwFCode = 12,  // 12-15: forward h, forward v, backward h, backward v
  kPwIntraCount = 16,
  kPwOneWayCount = 17,
  kPwTwoWayCount = 18,
  kPwDcPrecision = 20,
  kPwPictureStructure = 21,
  kPwTopFieldFirst = 22,
  kPwConcealment = 24,
  kPwQScaleType = 25,
  kPwIntraVlc = 26,
  kPwAlternateScan = 27,
  kPwRepeatFirstField = 28,
  kPwChroma420 = 29,
  kPwProgressiveFrame = 30,
  kPwCompositeDisplay = 31,
  kPwSeqHeader = 32,
  kPwGopHeader = 33,
  kPwClosedGop = 34,
  kPwMatrixSet = 35,  // 35-38: intra Y, non-intra Y, intra C, non-intra C
  kPwShare = 39,
  kPwOverhead = 40,
  kPwTarget = 41,
  kPwCarry = 42,
  kPwStartQ = 43,
  kPwAvgQNonIntra = 44,
  kPwBits = 45,
  kPwRefNeeded = 56,
  kPwFramePredFrameDct = 59,
  kPwRepeatBefore = 60,
  kPwRepeatAfter = 61,
  kPwIntraIntraCost = 62,
  kPwPredPredCost = 63,
  kPwAvgQIntra = 64,
  kPwCcPos = 65,
  kPwCcStart = 66,
  kPwCcEnd = 67,
  kPicWords = 68,
};

struct PicParam {
  int32_t W[kPicWords];
  int32_t &operator[](int I) { return W[I]; }
  int32_t operator[](int I) const { return W[I]; }
  bool repeated() const { return W[kPwRepeatBefore] != 0 || W[kPwRepeatAfter] != 0; }
};

// One ring slot's part of the per-macroblock arrays.
struct MbParam {
  uint8_t *MbType;
  uint8_t *MotionType;
  uint8_t *DctType;
  uint8_t *Cbp;
  uint8_t *QCode;
  int32_t *MvFor;  // four per macroblock: x1, y1, x2, y2
  int32_t *MvBak;
  int32_t *Difficulty;
  int32_t *Activity;
  int32_t *Mad;  // intra cost
  int32_t *Ad;   // prediction cost
};

struct GopParam {
  int32_t iFirst;
  int32_t iLast;
  int32_t iKind;  // 0 planned, 1 opened by an I-picture, 5 holds the last picture
  int32_t iComplexity;
  int32_t iOverhead;
};

// A zeroed, 32-byte aligned byte area. It comes from calloc: large areas
// arrive as fresh zero pages, so set-up makes no pass over the frame stores
// and each page is first touched when the encoder uses it.
struct AlignedBytes {
  struct Free {
    void operator()(uint8_t *P) const;
  };
  std::unique_ptr<uint8_t, Free> Storage;
  uint8_t *Data = nullptr;
  void allocate(size_t Size);  // throws std::bad_alloc
  void release();
};

// The six coefficient-order scans, in the transposed storage order.
extern const uint8_t *scanTransposed(bool Alternate);

struct MbCoderState {
  int32_t LastQ = 0;
  int32_t Pmv[2][2][2] = {};  // [first/second][forward/backward][h/v]
  int32_t DcPred[3] = {};
  uint8_t PrevType = 0;
  bool PrevFrameMotion = true;
  int32_t PrevAddress = -1;
};

// Motion estimation: the anchor searched last, the B-pictures waiting for
// their later anchor, the search limits and the per-macroblock search results
// of the picture being searched (reused picture after picture).
struct MotionState {
  int32_t LastAnchor = -1;  // display index of the last anchor searched
  std::vector<int32_t> PendingB;
  bool TileSearch = false;   // tile offsets found on reduced pictures
  bool CarryOffset = false;  // a tile's offset carries from search to search
  int32_t HLimit = 0, VLimit = 0;  // largest full-pel displacement searched
  int32_t TileHLimit = 0, TileVLimit = 0;  // the same for tile offsets, in decimated samples
  // Records (six words) and cost triples (three) per macroblock: one forward
  // set per picture searched against the earlier anchor, one backward set.
  std::vector<std::vector<int32_t>> RecFor, CostFor;
  std::vector<int32_t> RecBak, CostBak;
  std::vector<int32_t> TileOffsets;  // x, y per tile
  // Reduced pictures of each frame slot, for the tile offsets.
  AlignedBytes ReducedFrames;
  std::vector<ReducedPicture> Reduced;
  // Half-width luma of each frame slot, for the coarse stage of wide ranges
  // (empty when the ranges are narrow).
  AlignedBytes HalfFrames;
  int32_t HalfStride = 0;
  std::vector<uint8_t *> HalfIndex;
};

}  // namespace mvenc

// The encoder context behind the public handle.
struct Gv {
  // --- per-macroblock arrays and frame storage
  std::vector<uint8_t> MbTypeArr, MotionTypeArr, DctTypeArr, CbpArr, QCodeArr;
  std::vector<int32_t> MvForArr, MvBakArr, DifficultyArr, ActivityArr, MadArr, AdArr;
  mvenc::AlignedBytes FrameBuff;       // R input frames
  std::vector<uint8_t *> FrameIndex;   // frame i's address
  mvenc::AlignedBytes LocalFrameBuff;  // three reconstructed frames
  uint8_t *LFrmIndex[3] = {};
  std::vector<uint8_t> SliceTbl;

  // --- sizes
  int32_t NumStages = mvenc::kNumStages;
  int32_t R = 0;  // ring size
  int32_t NumDecimated = mvenc::kDecimatedFrames;
  int32_t NumOfQmatrix = 0;
  int32_t QSet[4] = {};  // intra Y, non-intra Y, intra C, non-intra C

  // --- geometry
  int32_t LumaStride = 0, ChromaStride = 0, Width = 0, Height = 0, ChromaWidth = 0, ChromaHeight = 0;
  int32_t DisplayWidth = 0, DisplayHeight = 0, MbCols = 0, MbRows = 0, MbCount = 0;
  int32_t FrameSize = 0;

  // --- GOP parameters
  int32_t N = 0, MaxN = 0, L = 0, M = 0;
  int32_t Depth = 0;  // look-ahead depth D
  int32_t GopsAhead = 0;
  int32_t Closed = 0;

  // --- sequence-level syntax values
  int32_t AspectRatio = 0, VideoFormat = 0, ColourPrimaries = 0, TransferCharacteristics = 0,
          MatrixCoefficients = 0, ProfileLevel = 0x48, ProgressiveSequence = 0, ChromaFormat = 1,
          LowDelay = 0, FrameRateExtN = 0, FrameRateExtD = 0, BrokenLink = 0, ConstrainedParameters = 0,
          TopFieldFirst = 1, FrameRateCode = 0, BitRate = 0, VbvBufferSize = 0, MaxVbvFullness = 0,
          DefaultVbvDelay = 0xFFFF, TargetVbvDelay = 0, StartVbvFullness = 0;
  int32_t DisplayExtension = 0;
  int32_t SequenceUserData = 0;
  int32_t IntraDcPrecision = 0, QScaleType = 0, IntraVlcFormat = 0, AlternateScan = 0;
  int32_t Format = 0;
  int32_t SearchRange[MVENC_NUM_SEARCH_RANGES] = {};
  int32_t Options = 0;
  int32_t IntraOnly = 0;

  // --- quantiser matrices (transposed storage order), derived tables
  std::vector<int32_t> YIq, YNiq, CIq, CNiq;            // 64 x Q each
  std::vector<int16_t> YIqI, YNiqI, CIqI, CNiqI;        // fast quantiser tables
  std::vector<int16_t> YIqII, YNiqII, CIqII, CNiqII;    // fast inverse quantiser tables
  int16_t ScaleReciprocal[32] = {};                     // per quantiser_scale_code

  // --- macroblock work areas
  alignas(16) int16_t DiffFrame[384] = {};
  alignas(16) int16_t DctFrame[384] = {};
  alignas(16) int16_t PredStore[384] = {};
  int32_t DctLowerOffset = 128, DctRowPitch = 16;
  float DctScaleTable[64] = {};

  // --- per-slot records
  std::vector<int32_t> MoIndex;
  std::vector<mvenc::PicParam> Pic;
  std::vector<mvenc::MbParam> Mb;
  std::vector<mvenc::GopParam> Gop;
  std::vector<MvencFrameSlot> Slots;
  std::vector<MvencFrameSlot *> SlotRing;
  std::vector<int32_t> TraceBuff, MinReq, CopyBmap;

  // --- pipeline counters
  int32_t NextCodingNo = 0;
  int32_t LastRef = -1;
  int32_t InputCount = 0;
  int32_t LastIndex = mvenc::kNoLastIndex;
  int32_t LastStageIndex = -1;
  int32_t Delay[mvenc::kNumStages] = {};
  bool StageTableBuilt = false;

  // --- picture typing state
  int32_t G = 0, K = 0, RepeatToggle = 0;
  int32_t LevelHistory[8] = {};
  int32_t RepeatT1 = 0, RepeatT2 = 0;
  int32_t CurrentLevel = 0;
  int32_t SceneRef = 512, SceneLast = 0;
  int32_t SceneHistory[3] = {};
  int32_t SceneHistoryPos = 0;
  int32_t RefToggle = 0;
  int32_t BCount = 0;

  // --- GOP accounting
  int32_t GopCur = 0, GopPrev = -1, GopCoded = 0, GopLast5 = 0;

  // --- time code
  int32_t TcHour = 0, TcMinute = 0, TcSecond = 0, TcPicture = 0, TcDrop = 0, TcStart = 0;
  int32_t GopCount = 0;

  // --- bit writer and header state
  mvenc::BitWriter Bits;
  int32_t OutputLimit = 0;
  int32_t SeqUserDataPending = 0;
  int32_t TemporalRefBase = 0;
  int32_t SeqHeaderPos = -1, GopHeaderPos = -1, PictureHeaderPos = -1;
  int32_t VbvDelay = 0xFFFF;
  bool FirstPictureSeen = false;

  // --- rate control
  mvenc::RateControl Rc;

  // --- picture-info marks
  int32_t DoneType = 0, DoneCount = 0, ByteMark = 0, DoneDisplay = 0, DoneStatus = 0;
  bool PictureFinished = false;
  MvencPictureInfo PictureInfo = {};
  std::vector<MvencPictureEntry> Entries;

  uint32_t Warning = 0;
  char Message[128] = {};

  // --- lifecycle and options
  int32_t State = 0;
  // Set-param ran to its end: the ring, tables and work areas exist. A
  // set-param that failed leaves state 2 without them.
  bool ParamsSet = false;
  int32_t PictureUserData = 0;
  int32_t RepeatLevel = 0;
  int32_t ThumbKind = 0, ThumbWidth = 0, ThumbHeight = 0, ThumbBytes = 0;
  int32_t RepeatDecision = 0;
  uint8_t *ThumbPtr = nullptr;
  int32_t EndCode = 1;
  int32_t SceneDetect = 1;
  int32_t Captions = 0;
  std::vector<uint8_t> CcBuffer;
  int32_t CcWrite = 0, CcConsumed = 0, CcLength = 0;
  int32_t CcRangeStart = 0, CcRangeEnd = 0, CcField = 0;

  // --- code paths, held per context so that two encoders never disturb each other
  int32_t InitCodePath = 0;
  int32_t FamilyPath[MVENC_NUM_CODE_PATHS] = {};
  bool ForcePlain = false;  // plain kernels only (TAVISK_FORCE_PLAIN)
  mvenc::Kernels Dsp;

  // --- macroblock coder and picture coding
  mvenc::MbCoderState Coder;
  const uint8_t *Scan = nullptr;
  int64_t QSumIntra = 0, QSumNonIntra = 0;

  // --- motion estimation
  mvenc::MotionState Me;

  // --- test hooks: reconstruct B-pictures and intra-only pictures too (into
  // their own buffers; nothing reads them), and see each picture once coded.
  bool ReconstructAll = false;
  void (*CodedHook)(void *User, Gv &G, const mvenc::PicParam &P) = nullptr;
  void *CodedHookUser = nullptr;

  // Convenience accessors.
  uint8_t *frameOfSlot(int32_t Slot) { return FrameIndex[Slot]; }
  bool mpeg1() const { return (Format & MVENC_FORMAT_MPEG1) != 0; }
  mvenc::PicParam &picOfDisplay(int32_t Display) { return Pic[Display % R]; }
};
