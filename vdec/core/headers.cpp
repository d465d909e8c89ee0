// Picture-level syntax: reads on the caller's cursor, the start-code search
// and the sequence, group, picture and extension headers.
//
// Every read stays inside [current, end): bytes at or past the end pointer
// read as zero, so a header cut off by the end of the data parses as zeros
// and the frame driver stops at the next search, which finds nothing.
#include "vdec/core/decoder_state.h"

#include "codec/common/mpeg12_tables.h"

namespace vdec {

static uint8_t byteAt(const uint8_t *P) {
  DecoderState &S = state();
  return P < *S.EndP ? *P : 0;
}

static uint32_t peek32() {
  DecoderState &S = state();
  const uint8_t *P = *S.CurrentP;
  uint64_t W = 0;
  for (int I = 0; I < 5; ++I)
    W = (W << 8) | byteAt(P + I);
  return static_cast<uint32_t>(W >> (8 - *S.BitOffsetP));
}

static void skipBits(int N) {
  DecoderState &S = state();
  int Offset = *S.BitOffsetP + N;
  const uint8_t *P = *S.CurrentP + Offset / 8;
  // Never step past the end pointer: a truncated header parks the cursor
  // on the end, where the next search finds nothing.
  if (P >= *S.EndP) {
    *S.CurrentP = *S.EndP;
    *S.BitOffsetP = 0;
    return;
  }
  *S.CurrentP = P;
  *S.BitOffsetP = Offset % 8;
}

static uint32_t readBits(int N) {
  uint32_t V = peek32() >> (32 - N);
  skipBits(N);
  return V;
}

void skipBytes(int N) {
  DecoderState &S = state();
  *S.BitOffsetP = 0;
  *S.CurrentP = (*S.EndP - *S.CurrentP) > N ? *S.CurrentP + N : *S.EndP;
}

int nextStartCode() {
  DecoderState &S = state();
  const uint8_t *P = *S.CurrentP;
  const uint8_t *End = *S.EndP;
  if (*S.BitOffsetP != 0 && P < End)
    ++P;
  *S.BitOffsetP = 0;
  if (P >= End) {
    *S.CurrentP = End;
    return -1;
  }
  int Zeros = 0;
  for (const uint8_t *Q = P; Q < End; ++Q) {
    if (*Q == 0) {
      ++Zeros;
      continue;
    }
    if (*Q == 1 && Zeros >= 2) {
      // The value byte must lie before the end too; otherwise the prefix is
      // examined again once more data is there.
      if (Q + 1 >= End) {
        *S.CurrentP = Q - 2;
        return -1;
      }
      *S.CurrentP = Q - 2;
      return 0x100 + Q[1];
    }
    Zeros = 0;
  }
  *S.CurrentP = End - (Zeros > 2 ? 2 : Zeros);
  return -1;
}

static bool pictureLevel(int Code) {
  return Code == 0x1B3 || Code == 0x1B8 || Code == 0x100 || Code == 0x1B7;
}

int findStartCode(bool Resync) {
  DecoderState &S = state();
  for (;;) {
    int Code = nextStartCode();
    if (Code < 0 || Code == 0x1B4)
      return Code;
    if (Resync && S.SequenceWait) {
      if (Code == 0x1B3 || Code == 0x1B7)
        return Code;
    } else if (pictureLevel(Code)) {
      return Code;
    }
    skipBytes(4);
    if (*S.CurrentP >= *S.EndP)
      return -1;
  }
}

void buildDefaultMatrices() {
  DecoderState &S = state();
  for (int I = 0; I < 64; ++I) {
    S.DefaultIntra[I] = mpeg12::kDefaultIntraMatrix[I];
    S.DefaultNonIntra[I] = 16;
  }
}

static void readMatrix(int32_t *Matrix) {
  for (int I = 0; I < 64; ++I) {
    int Raster = mpeg12::kZigzagScan[I];
    int W = static_cast<int>(readBits(8));
    // A zero weight is forbidden; keeping it would zero every coefficient
    // of the position, so take the smallest legal weight instead.
    Matrix[Raster] = W ? W : 1;
  }
}

static void parseSequenceExtension() {
  DecoderState &S = state();
  S.Mpeg2 = true;
  readBits(8);  // profile and level
  S.ProgressiveSequence = static_cast<int>(readBits(1));
  S.ChromaFormat = static_cast<int>(readBits(2));
  int HExt = static_cast<int>(readBits(2));
  int VExt = static_cast<int>(readBits(2));
  readBits(12);  // bit rate extension
  readBits(1);
  readBits(8);   // VBV buffer size extension
  S.LowDelay = static_cast<int>(readBits(1));
  readBits(7);   // frame rate extension
  S.ChromaShiftX = S.ChromaFormat == 3 ? 0 : 1;
  S.ChromaShiftY = S.ChromaFormat == 1 ? 1 : 0;
  S.HorizontalSize = (S.HorizontalSize & 0xFFF) | (HExt << 12);
  S.VerticalSize = (S.VerticalSize & 0xFFF) | (VExt << 12);
}

static void parseQuantMatrixExtension() {
  DecoderState &S = state();
  if (readBits(1)) {
    readMatrix(S.LoadedIntra);
    S.LumaIntra = S.ChromaIntra = S.LoadedIntra;
  }
  if (readBits(1)) {
    readMatrix(S.LoadedNonIntra);
    S.LumaNonIntra = S.ChromaNonIntra = S.LoadedNonIntra;
  }
  if (readBits(1)) {
    readMatrix(S.LoadedChromaIntra);
    S.ChromaIntra = S.LoadedChromaIntra;
  }
  if (readBits(1)) {
    readMatrix(S.LoadedChromaNonIntra);
    S.ChromaNonIntra = S.LoadedChromaNonIntra;
  }
}

static void parsePictureCodingExtension() {
  DecoderState &S = state();
  for (int &R : S.RangeSize)
    R = static_cast<int>(readBits(4)) - 1;
  PictureCoding &C = S.Coding;
  C.IntraDcPrecision = static_cast<int>(readBits(2));
  C.PictureStructure = static_cast<int>(readBits(2));
  C.TopFieldFirst = static_cast<int>(readBits(1));
  C.FramePredFrameDct = static_cast<int>(readBits(1));
  C.ConcealmentVectors = static_cast<int>(readBits(1));
  C.QScaleType = static_cast<int>(readBits(1));
  C.IntraVlcFormat = static_cast<int>(readBits(1));
  C.AlternateScan = static_cast<int>(readBits(1));
  C.RepeatFirstField = static_cast<int>(readBits(1));
  C.Chroma420Type = static_cast<int>(readBits(1));
  C.ProgressiveFrame = static_cast<int>(readBits(1));
  if (readBits(1))
    readBits(20);  // composite display fields
  S.BottomField = C.PictureStructure == 2 ? 1 : 0;
}

// Extension and user data loop: leaves the cursor on the first start code
// that is neither.
static void extensionsAndUserData() {
  for (;;) {
    int Code = nextStartCode();
    if (Code == 0x1B2) {
      skipBytes(4);
      continue;
    }
    if (Code != 0x1B5)
      return;
    skipBytes(4);
    switch (readBits(4)) {
    case 1: parseSequenceExtension(); break;
    case 3: parseQuantMatrixExtension(); break;
    case 8: parsePictureCodingExtension(); break;
    default: break;
    }
  }
}

static void rebuildPositionTables() {
  DecoderState &S = state();
  if (S.MbWidth == S.TableMbWidth && S.MbHeight == S.TableMbHeight)
    return;
  // The tables grow with the picture instead of holding a fixed 45 x 30.
  size_t Count = static_cast<size_t>(S.MbWidth) * S.MbHeight;
  S.MbOriginX.resize(Count);
  S.MbOriginY.resize(Count);
  // Origins in the stores' samples: 16 apart, or 8 at quarter size.
  const int Side = 16 >> KernelSet::kScaleShift;
  size_t N = 0;
  for (int Y = 0; Y < S.MbHeight * Side; Y += Side)
    for (int X = 0; X < S.MbWidth * Side; X += Side, ++N) {
      S.MbOriginX[N] = X;
      S.MbOriginY[N] = Y;
    }
  S.TableMbWidth = S.MbWidth;
  S.TableMbHeight = S.MbHeight;
  S.LastMbRow = (S.MbHeight - 1) * Side;
}

void parseSequenceHeader() {
  DecoderState &S = state();
  S.SequenceRefused = false;
  S.OpenField = 0;
  if (peek32() != 0x1B3 || *S.BitOffsetP != 0) {
    findStartCode(true);
    return;
  }
  skipBytes(4);
  S.LumaIntra = S.ChromaIntra = S.DefaultIntra;
  S.LumaNonIntra = S.ChromaNonIntra = S.DefaultNonIntra;
  S.Mpeg2 = false;
  S.HorizontalSize = static_cast<int>(readBits(12));
  S.VerticalSize = static_cast<int>(readBits(12));
  readBits(4);   // aspect ratio
  readBits(4);   // frame rate code
  readBits(18);  // bit rate
  readBits(1);
  readBits(10);  // VBV buffer size
  readBits(1);   // constrained parameters
  if (readBits(1)) {
    readMatrix(S.LoadedIntra);
    S.LumaIntra = S.ChromaIntra = S.LoadedIntra;
  }
  if (readBits(1)) {
    readMatrix(S.LoadedNonIntra);
    S.LumaNonIntra = S.ChromaNonIntra = S.LoadedNonIntra;
  }
  extensionsAndUserData();
  if (!S.Mpeg2) {
    S.ProgressiveSequence = 1;
    S.ChromaFormat = 1;
    S.ChromaShiftX = S.ChromaShiftY = 1;
    S.LowDelay = 0;
  }
  S.MbWidth = (S.HorizontalSize + 15) / 16;
  S.MbHeight = S.Mpeg2 && !S.ProgressiveSequence ? 2 * ((S.VerticalSize + 31) / 32)
                                                  : (S.VerticalSize + 15) / 16;
  S.BlocksPerMb = S.ChromaFormat == 1 ? 6 : (S.ChromaFormat == 2 ? 8 : 12);

  // Only 4:2:0 pictures of a sane size are decoded (the output stages know
  // no other chroma layout); any other sequence is refused and the decoder
  // waits for the next sequence header.
  S.SequenceRefusal = Refusal::None;
  if (S.HorizontalSize < 16 || S.VerticalSize < 16 || S.HorizontalSize > kMaxPictureSide ||
      S.VerticalSize > kMaxPictureSide)
    S.SequenceRefusal = Refusal::Size;
  else if (S.ChromaFormat != 1)
    S.SequenceRefusal = Refusal::ChromaFormat;
  const int Shift = KernelSet::kScaleShift;
  if (S.SequenceRefusal == Refusal::None &&
      !setUpStores((S.MbWidth * 16) >> Shift, (S.MbHeight * 16) >> Shift, (S.MbWidth * 8) >> Shift,
                   (S.MbHeight * 8) >> Shift))
    S.SequenceRefusal = Refusal::Memory;
  S.SequenceRefused = S.SequenceRefusal != Refusal::None;
  if (S.SequenceRefused) {
    S.SequenceWait = true;
    return;
  }
  rebuildPositionTables();
  S.SequenceWait = false;
}

// The picture structure the coding extension after a picture header gives
// (3, a frame, when there is none), read ahead of the cursor: the cursor
// stays on the picture header's first bit after the type.
static int peekPictureStructure(int PictureType) {
  DecoderState &S = state();
  const uint8_t *At = *S.CurrentP;
  const int32_t Bit = *S.BitOffsetP;
  readBits(16);  // vbv_delay
  if (PictureType == 2 || PictureType == 3)
    readBits(4);
  if (PictureType == 3)
    readBits(4);
  while (readBits(1) && *S.CurrentP < *S.EndP)
    readBits(8);
  int Structure = 3;
  for (;;) {
    int Code = nextStartCode();
    if (Code == 0x1B2) {
      skipBytes(4);
      continue;
    }
    if (Code != 0x1B5)
      break;
    skipBytes(4);
    if (readBits(4) == 8) {
      readBits(16 + 2);  // f_codes, intra DC precision
      Structure = static_cast<int>(readBits(2));
      break;
    }
  }
  *S.CurrentP = At;
  *S.BitOffsetP = Bit;
  return Structure;
}

void parseGroupHeader() {
  DecoderState &S = state();
  S.RunningCounter = -1;
  skipBytes(4);
  readBits(25);  // time code
  S.ClosedGop = static_cast<int>(readBits(1));
  S.BrokenLink = static_cast<int>(readBits(1));
  if (S.BrokenLink && !S.ClosedGop)
    S.Discontinuity = true;
  extensionsAndUserData();
}

void parsePictureHeader() {
  DecoderState &S = state();
  DecodeFrameDesc *D = S.Desc;
  skipBytes(4);
  S.TemporalReference = static_cast<int>(readBits(10));
  S.PictureType = static_cast<int>(readBits(3));

  // A field picture of the other parity than an open first field, and of
  // the same kind (B or reference), is that frame's second field: it takes
  // the first field's place in the group and its decode-or-skip decision.
  // Anything else leaves a first field without its second: its store keeps
  // the other field's old lines; a reference frame so left still goes out
  // in display order, a lone B field is not shown.
  const int Structure = S.Mpeg2 ? peekPictureStructure(S.PictureType) : 3;
  const bool Second = Structure != 3 && S.OpenField == 3 - Structure &&
                      (S.PictureType == 3) == (S.OpenFieldType == 3);
  const bool SecondDecoded = Second && S.OpenFieldDecoded;
  S.OpenField = 0;
  if (!Second)
    ++S.RunningCounter;

  ++D->pictureCount;
  D->width = S.HorizontalSize >> KernelSet::kScaleShift;
  D->height = S.VerticalSize >> KernelSet::kScaleShift;
  D->temporalReference = S.TemporalReference;
  D->pictureType = S.PictureType;
  int Offset = S.TemporalReference - S.RunningCounter + 1;
  D->frameGap = (S.PictureType == 3 || S.TemporalReference != S.RunningCounter) ? Offset : 0;

  if (Second ? !SecondDecoded : decideSkip()) {
    if (Second) {
      D->skipped = 1;
      findStartCode(false);
    } else if (Structure == 1 || Structure == 2) {
      S.OpenField = Structure;
      S.OpenFieldType = S.PictureType;
      S.OpenFieldDecoded = false;
    }
    return;
  }

  readBits(16);  // vbv_delay
  if (S.PictureType == 2 || S.PictureType == 3) {
    S.FullPelForward = static_cast<int>(readBits(1));
    S.RangeSize[0] = S.RangeSize[1] = static_cast<int>(readBits(3)) - 1;
  }
  if (S.PictureType == 3) {
    S.FullPelBackward = static_cast<int>(readBits(1));
    S.RangeSize[2] = S.RangeSize[3] = static_cast<int>(readBits(3)) - 1;
  }
  while (readBits(1) && *S.CurrentP < *S.EndP)
    readBits(8);  // extra picture information
  extensionsAndUserData();
  if (!S.Mpeg2) {
    S.Coding = PictureCoding{};
    S.BottomField = 0;
  } else {
    S.FullPelForward = S.FullPelBackward = 0;
  }
  D->pictureStructure = S.Coding.PictureStructure;

  // What the look-ahead found is what was parsed, unless the extension is
  // damaged; a structure of 0 (reserved) is decoded as a frame.
  S.FieldPicture = Structure == 1 || Structure == 2;
  S.SecondField = Second && S.FieldPicture;
  if (S.FieldPicture) {
    S.BottomField = Structure == 2 ? 1 : 0;
    S.Coding.PictureStructure = Structure;
    if (!S.SecondField) {
      S.OpenField = Structure;
      S.OpenFieldType = S.PictureType;
      S.OpenFieldDecoded = true;
    }
  }
  S.MbPerPicture = S.MbWidth * (S.FieldPicture ? S.MbHeight / 2 : S.MbHeight);

  int Delivered = decodePicture();
  if (Delivered == 1)
    S.Discontinuity = false;
  D->skipped = (Delivered != 0 && !S.Discontinuity) ? 0 : 1;
}

}  // namespace vdec
