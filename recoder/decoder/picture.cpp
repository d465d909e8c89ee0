// Headers, frame stores and picture flow: the sequence, extension, user-data,
// GOP and picture headers; which store a picture is decoded into and which it
// predicts from; whether it is decoded at all; and which picture, if any,
// the current call hands to the output.
#include <algorithm>
#include <cstring>

#include "codec/common/mpeg12_tables.h"
#include "recoder/decoder/instance.h"

namespace mvdec {

// Largest picture the decoder takes (MPEG-2 high level is 1920 x 1152); a
// larger sequence waits for the next sequence header, like a failed
// allocation.
constexpr int kMaxWidth = 4096;
constexpr int kMaxHeight = 4096;

static void defaultMatrices(DecoderInstance &D) {
  std::memcpy(D.Matrix[0], mpeg12::kDefaultIntraMatrix, 64);
  std::memcpy(D.Matrix[2], mpeg12::kDefaultIntraMatrix, 64);
  std::memset(D.Matrix[1], 16, 64);
  std::memset(D.Matrix[3], 16, 64);
}

// 64 bytes in zigzag order into raster order.
static void loadMatrix(BitCursor &C, uint8_t *A, uint8_t *B) {
  for (int N = 0; N < 64; ++N) {
    uint8_t V = static_cast<uint8_t>(C.get(8));
    A[mpeg12::kZigzagScan[N]] = V;
    if (B)
      B[mpeg12::kZigzagScan[N]] = V;
  }
}

static void parseSequenceExtension(DecoderInstance &D, BitCursor &C) {
  C.skip(8);  // profile_and_level_indication
  D.ProgressiveSequence = static_cast<int>(C.get(1));
  D.ChromaFormat = static_cast<int>(C.get(2));
  D.HSize = (D.HSize & 0xFFF) | static_cast<int>(C.get(2) << 12);
  D.VSize = (D.VSize & 0xFFF) | static_cast<int>(C.get(2) << 12);
  D.BitRate = (D.BitRate & 0x3FFFF) | static_cast<int>(C.get(12) << 18);
  if (!C.get(1))
    D.ErrorFlag = true;
  D.VbvSize = (D.VbvSize & 0x3FF) | static_cast<int>(C.get(8) << 10);
  D.LowDelay = static_cast<int>(C.get(1));
  C.skip(7);  // frame_rate_extension_n and _d
  D.Mpeg2 = true;
}

static void parseQuantMatrixExtension(DecoderInstance &D, BitCursor &C) {
  if (C.get(1))
    loadMatrix(C, D.Matrix[0], D.Matrix[2]);
  if (C.get(1))
    loadMatrix(C, D.Matrix[1], D.Matrix[3]);
  if (C.get(1))
    loadMatrix(C, D.Matrix[2], nullptr);
  if (C.get(1))
    loadMatrix(C, D.Matrix[3], nullptr);
}

static void parsePictureCodingExtension(DecoderInstance &D, BitCursor &C) {
  D.FCode[0][0] = static_cast<int>(C.get(4)) - 1;
  D.FCode[0][1] = static_cast<int>(C.get(4)) - 1;
  D.FCode[1][0] = static_cast<int>(C.get(4)) - 1;
  D.FCode[1][1] = static_cast<int>(C.get(4)) - 1;
  D.IntraDcPrecision = static_cast<int>(C.get(2));
  D.PictureStructure = static_cast<int>(C.get(2));
  D.TopFieldFirst = static_cast<int>(C.get(1));
  D.FramePredFrameDct = static_cast<int>(C.get(1));
  D.ConcealmentMv = static_cast<int>(C.get(1));
  D.QScaleType = static_cast<int>(C.get(1));
  D.IntraVlcFormat = static_cast<int>(C.get(1));
  D.AlternateScan = static_cast<int>(C.get(1));
  D.RepeatFirstField = static_cast<int>(C.get(1));
  D.Chroma420Type = static_cast<int>(C.get(1));
  D.ProgressiveFrame = static_cast<int>(C.get(1));
  if (C.get(1))
    C.skip(20);  // composite display information
  D.Mpeg2 = true;
  D.BottomField = D.PictureStructure == PS_BOTTOM;
  D.FirstField = (D.PictureStructure != PS_FRAME && D.TopFieldFirst == D.BottomField) ? 1 : 0;
}

void extensionLoop(DecoderInstance &D, BitCursor &C) {
  for (;;) {
    int Code = C.nextStartCode();
    if (Code == 0x100 + mpeg12::kExtensionStartCode) {
      C.skipStartCode();
      switch (C.get(4)) {
      case mpeg12::kSequenceExtensionId: parseSequenceExtension(D, C); break;
      case mpeg12::kQuantMatrixExtensionId: parseQuantMatrixExtension(D, C); break;
      case mpeg12::kPictureCodingExtensionId: parsePictureCodingExtension(D, C); break;
      default: break;
      }
      continue;
    }
    if (Code == 0x100 + mpeg12::kUserDataStartCode) {
      C.skipStartCode();
      if (C.peek(32) == 0x03001D0Du)
        parsePostprocRecord(D, C);
      continue;
    }
    return;
  }
}

// Sizes the three picture stores and the per-macroblock tables to the
// sequence's macroblock-aligned size.
static bool sizeStores(DecoderInstance &D) {
  int W = D.MbCols * 16, H = D.MbRows * 16;
  if (!D.RefStore[0].allocate(W, H) || !D.RefStore[1].allocate(W, H) || !D.BStore.allocate(W, H))
    return false;
  D.Newer->clear();
  D.MbX.resize(size_t(D.MbCols) * D.MbRows);
  D.MbY.resize(size_t(D.MbCols) * D.MbRows);
  for (int R = 0; R < D.MbRows; ++R)
    for (int Col = 0; Col < D.MbCols; ++Col) {
      D.MbX[size_t(R) * D.MbCols + Col] = Col * 16;
      D.MbY[size_t(R) * D.MbCols + Col] = R * 16;
    }
  D.LineBufferRaw.assign(size_t(W) * 4 + 64, 0);
  D.LineBuffer = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(D.LineBufferRaw.data()) + 31) &
                                             ~uintptr_t(31));
  D.AllocWidth = W;
  D.AllocHeight = H;
  return true;
}

namespace {
// What a sequence header and its extensions overwrite, kept so that a header
// that turns out to lie inside a picture can be taken back.
struct SequenceFields {
  bool Mpeg2, ErrorFlag;
  int HSize, VSize, FrameRateCode, BitRate, VbvSize, ProgressiveSequence, ChromaFormat, LowDelay;
  uint8_t Matrix[4][64];
  PostprocHintRecord Hint;

  explicit SequenceFields(const DecoderInstance &D)
      : Mpeg2(D.Mpeg2), ErrorFlag(D.ErrorFlag), HSize(D.HSize), VSize(D.VSize), FrameRateCode(D.FrameRateCode),
        BitRate(D.BitRate), VbvSize(D.VbvSize), ProgressiveSequence(D.ProgressiveSequence),
        ChromaFormat(D.ChromaFormat), LowDelay(D.LowDelay), Hint(D.Hint) {
    std::memcpy(Matrix, D.Matrix, sizeof Matrix);
  }
  void restore(DecoderInstance &D) const {
    D.Mpeg2 = Mpeg2;
    D.ErrorFlag = ErrorFlag;
    D.HSize = HSize;
    D.VSize = VSize;
    D.FrameRateCode = FrameRateCode;
    D.BitRate = BitRate;
    D.VbvSize = VbvSize;
    D.ProgressiveSequence = ProgressiveSequence;
    D.ChromaFormat = ChromaFormat;
    D.LowDelay = LowDelay;
    D.Hint = Hint;
    std::memcpy(D.Matrix, Matrix, sizeof Matrix);
  }
};

bool isSliceCode(int Code) { return Code >= 0x101 && Code <= 0x1AF; }
}  // namespace

void parseSequenceHeader(DecoderInstance &D, BitCursor &C) {
  const SequenceFields Before(D);
  int OldW = D.HSize, OldH = D.VSize;
  C.skipStartCode();
  D.Mpeg2 = false;
  defaultMatrices(D);
  D.HSize = static_cast<int>(C.get(12));
  D.VSize = static_cast<int>(C.get(12));
  C.skip(4);  // aspect ratio
  D.FrameRateCode = static_cast<int>(C.get(4));
  D.BitRate = static_cast<int>(C.get(18));
  if (!C.get(1))
    D.ErrorFlag = true;
  D.VbvSize = static_cast<int>(C.get(10));
  C.skip(1);  // constrained_parameters_flag
  if (C.get(1))
    loadMatrix(C, D.Matrix[0], D.Matrix[2]);
  if (C.get(1))
    loadMatrix(C, D.Matrix[1], D.Matrix[3]);
  D.LowDelay = 0;
  D.ProgressiveSequence = 1;
  D.ChromaFormat = 1;
  extensionLoop(D, C);

  // A sequence starts with a group or a picture. Slices after the header
  // mean its start code was damage inside a picture (or data that happens
  // to look like one): adopting its size would resize the stores under the
  // pictures in flight and convert at a size nobody negotiated. The
  // interrupted picture stays damaged; decoding goes on at the next picture.
  if (isSliceCode(C.nextStartCode())) {
    Before.restore(D);
    return;
  }

  D.ActiveMask = 7;
  if (D.HSize <= 0 || D.VSize <= 0 || D.HSize > kMaxWidth || D.VSize > kMaxHeight) {
    D.NeedSequence = true;
    return;
  }
  D.MbCols = (D.HSize + 15) / 16;
  D.MbRows = (D.Mpeg2 && !D.ProgressiveSequence) ? 2 * ((D.VSize + 31) / 32) : (D.VSize + 15) / 16;
  D.BlocksPerMb = D.ChromaFormat == 1 ? 6 : D.ChromaFormat == 2 ? 8 : 12;
  // New stores for a new size, and also when the macroblock geometry no
  // longer fits the stores (an interlaced sequence of the same size can need
  // one macroblock row more than a progressive one).
  bool Resize = D.HSize != OldW || D.VSize != OldH || D.AllocWidth != D.MbCols * 16 ||
                D.AllocHeight != D.MbRows * 16;
  if (Resize && !sizeStores(D)) {
    D.RefStore[0].release();
    D.RefStore[1].release();
    D.BStore.release();
    D.AllocWidth = D.AllocHeight = 0;
    D.HSize = D.VSize = 0;
    D.NeedSequence = true;
    return;
  }
  D.NeedSequence = false;
  if (D.Desc) {
    D.Desc->width = D.HSize;
    D.Desc->height = D.VSize;
  }
}

void parseGopHeader(DecoderInstance &D, BitCursor &C) {
  C.skipStartCode();
  D.PictureCounter = -1;
  C.skip(25);  // time code
  int Closed = static_cast<int>(C.get(1));
  int BrokenLink = static_cast<int>(C.get(1));
  if (!Closed && BrokenLink)
    D.Discontinuity = true;
  extensionLoop(D, C);
}

static void buildPictureTables(DecoderInstance &D) {
  const uint8_t *Scan = D.AlternateScan ? mpeg12::kAlternateScan : mpeg12::kZigzagScan;
  for (int N = 0; N < 64; ++N) {
    int Raster = Scan[N];
    D.ScanIndex[N] = static_cast<uint8_t>(idctIndex(Raster >> 3, Raster & 7));
    for (int M = 0; M < 4; ++M)
      D.Weight[M][N] = D.Matrix[M][Raster];
  }
}

// The store a picture of this type is decoded into, before any rotation.
static FrameStore &storeOf(DecoderInstance &D) { return D.PictureType == PT_B ? D.BStore : *D.Newer; }

// A field picture that completes the frame whose other field is already in
// its store (same temporal reference, opposite parity).
static bool isSecondField(DecoderInstance &D) {
  if (D.PictureStructure == PS_FRAME)
    return false;
  FrameStore &S = storeOf(D);
  int Other = PS_FRAME - D.PictureStructure;
  if (D.PictureType == PT_B)
    return S.FieldMask == Other && S.TemporalRef == D.TemporalRef && S.HeldType != 0;
  return S.FieldMask == Other && S.TemporalRef == D.TemporalRef;
}

// Outputs Store and forgets its pending state; answers its held type.
static int outputAndForget(DecoderInstance &D, FrameStore &Store, int FrameGap) {
  outputPicture(D, Store);
  D.Desc->frameGap = FrameGap;
  int Type = Store.HeldType;
  Store.forget();
  return Type;
}

int flushHeld(DecoderInstance &D) {
  if (D.Newer->FieldMask != 3 || D.Newer->HeldType == 0)
    return 0;
  return outputAndForget(D, *D.Newer, D.BFieldCounter / 2 + 1);
}

// The reference store an I or P picture's call shows: the held older
// picture, or the new one when its turn has come; null when none is due.
static FrameStore *shownReference(const DecoderInstance &D, bool Field) {
  if (D.Newer->FieldMask != 3)
    return nullptr;
  if (D.Older->HeldType != 0)
    return D.Older->FieldMask == 3 ? D.Older : nullptr;
  int Position = Field ? D.PictureCounter / 2 : D.PictureCounter;
  return Position == D.Newer->TemporalRef ? D.Newer : nullptr;
}

// The store runPicture hands to the output after decoding, where that is
// settled before decoding (a B picture that predicts forward after a
// discontinuity is not shown); null otherwise.
static const FrameStore *settledOutput(const DecoderInstance &D, bool Field) {
  if (D.PictureType == PT_B)
    return !D.DirectOutput && !D.Discontinuity && D.BStore.FieldMask == 3 ? &D.BStore : nullptr;
  return shownReference(D, Field);
}

// Decodes the picture into its store and answers the type of the picture
// output by this call, or 0.
static int runPicture(DecoderInstance &D, bool SecondField) {
  const int Structure = D.PictureStructure;
  const bool Field = Structure != PS_FRAME;
  FrameStore *Target;
  if (D.PictureType == PT_B) {
    if (!SecondField)
      D.BStore.forget();
    Target = &D.BStore;
  } else {
    if (!SecondField) {
      std::swap(D.Older, D.Newer);
      D.Newer->forget();
    }
    Target = D.Newer;
  }
  Target->FieldMask |= Field ? Structure : 3;
  if (Target->HeldType != PT_I)
    Target->HeldType = D.PictureType;
  Target->TemporalRef = D.TemporalRef;

  D.Current.bind(*Target, Structure);
  if (D.PictureType == PT_P && Field && Target->FieldMask == 3) {
    // The second field of a P frame predicts from its own first field too.
    if (Structure == PS_TOP) {
      D.FwdTop.bind(*D.Older, PS_TOP);
      D.FwdBottom.bind(*Target, PS_BOTTOM);
    } else {
      D.FwdTop.bind(*Target, PS_TOP);
      D.FwdBottom.bind(*D.Older, PS_BOTTOM);
    }
  } else {
    D.FwdTop.bind(*D.Older, PS_TOP);
    D.FwdBottom.bind(*D.Older, PS_BOTTOM);
  }
  D.BwdTop.bind(*D.Newer, PS_TOP);
  D.BwdBottom.bind(*D.Newer, PS_BOTTOM);
  D.UsedForward = D.UsedBackward = false;
  const FrameStore *Due = settledOutput(D, Field);
  beginBandOutput(D, Due, Due == Target);

  BitCursor C(*D.CurP, *D.EndP, *D.BitP);
  decodeSlices(D, C);
  *D.CurP = C.Cur;
  *D.BitP = C.Bit;

  if (D.PictureType == PT_B) {
    if (D.Discontinuity && D.UsedForward)
      return 0;
    if (D.BStore.FieldMask != 3)
      return 0;
    if (!D.DirectOutput)
      outputPicture(D, D.BStore);
    D.Desc->frameGap = 0;
    int Type = D.BStore.HeldType;
    D.BStore.forget();
    return Type;
  }
  FrameStore *Shown = shownReference(D, Field);
  if (!Shown)
    return 0;
  // A held picture follows the B pictures shown since it was decoded.
  return outputAndForget(D, *Shown, Shown == D.Older ? D.BFieldCounter / 2 + 1 : 0);
}

void handlePicture(DecoderInstance &D, BitCursor &C) {
  DecodeFrameDesc &Desc = *D.Desc;
  D.Deinterlace = D.Hint.Valid ? D.Hint.Deinterlace != 0 : Desc.progscan != 0;

  C.skipStartCode();
  ++D.PictureCounter;
  D.TemporalRef = static_cast<int>(C.get(10));
  D.PictureType = static_cast<int>(C.get(3));
  C.skip(16);  // vbv_delay
  D.FullPel[0] = D.FullPel[1] = 0;
  if (D.PictureType == PT_P || D.PictureType == PT_B) {
    D.FullPel[0] = static_cast<int>(C.get(1));
    D.FCode[0][0] = D.FCode[0][1] = static_cast<int>(C.get(3)) - 1;
  }
  if (D.PictureType == PT_B) {
    D.FullPel[1] = static_cast<int>(C.get(1));
    D.FCode[1][0] = D.FCode[1][1] = static_cast<int>(C.get(3)) - 1;
  }
  while (C.get(1) && !C.atEnd())
    C.skip(8);  // extra_information_picture

  D.IntraDcPrecision = 0;
  D.PictureStructure = PS_FRAME;
  D.TopFieldFirst = 0;
  D.FramePredFrameDct = 1;
  D.ConcealmentMv = 0;
  D.QScaleType = 0;
  D.IntraVlcFormat = 0;
  D.AlternateScan = 0;
  D.RepeatFirstField = 0;
  D.Chroma420Type = 1;
  D.ProgressiveFrame = 1;
  D.FirstField = 0;
  D.BottomField = 0;
  extensionLoop(D, C);
  if (D.PictureStructure == 0)
    D.PictureStructure = PS_FRAME;  // reserved value
  buildPictureTables(D);

  const bool Field = D.PictureStructure != PS_FRAME;
  if (D.PictureType == PT_B)
    D.BFieldCounter += Field ? 1 : 2;

  ++Desc.pictureCount;
  Desc.width = D.HSize;
  Desc.height = D.VSize;
  Desc.temporalReference = D.TemporalRef;
  Desc.pictureType = D.PictureType;
  Desc.pictureStructure = D.PictureStructure;

  const bool SecondField = isSecondField(D);
  if (!SecondField)
    D.ActiveMask = Desc.decodeMask;

  bool Skip;
  switch (D.PictureType) {
  case PT_I: Skip = !(D.ActiveMask & 1); break;
  case PT_P: Skip = !(D.ActiveMask & 2) || (D.Discontinuity && D.Newer->HeldType != PT_I); break;
  case PT_B: Skip = !(D.ActiveMask & 4); break;
  default: Skip = true; break;
  }
  if (SecondField)
    Skip = false;  // a frame is decoded whole once its first field was
  if (D.ChromaFormat != 1 || (D.PictureType < PT_I || D.PictureType > PT_B))
    Skip = true;

  // Whatever is decoded from here on goes into the current cursor; write it
  // back for the slice layer.
  *D.CurP = C.Cur;
  *D.BitP = C.Bit;

  if (Skip) {
    if (D.PictureType == PT_I || D.PictureType == PT_P) {
      int Out = flushHeld(D);
      D.Discontinuity = true;
      D.BFieldCounter = 0;
      Desc.skipped = Out ? 0 : 1;
    }
    return;
  }

  D.DirectOutput = decideDirectOutput(D);
  int Out = runPicture(D, SecondField);
  if (Out == PT_I)
    D.Discontinuity = false;
  Desc.skipped = Out ? 0 : 1;
  // The B frames between two references are counted until the frame of the
  // newer reference is complete.
  if ((D.PictureType == PT_I || D.PictureType == PT_P) && D.Newer->FieldMask == 3)
    D.BFieldCounter = 0;
  C = BitCursor(*D.CurP, *D.EndP, *D.BitP);
}

}  // namespace mvdec
