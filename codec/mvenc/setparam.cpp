// Parameter checks, derived values, work areas and the out fields of
// MvencParam.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Turns the caller's parameter record into an encoder context that is ready to run. setParam
// copies and normalises the fields, refuses unusable values, derives the GOP shape, the picture
// geometry and the ring size, has the work areas allocated and the other modules initialised, and
// finally writes the out fields. The order matters: the checks come before the divisions that rely
// on them, and the ring size before the arrays that have one entry per ring picture. The record
// ends up holding pointers into the context's own storage, which releaseWorkAreas takes away
// again.
void AlignedBytes::Free::operator()(uint8_t *P) const { std::free(P); }

// Gives a zeroed block whose Data lies on a 32-byte boundary. The 31 extra bytes cover the largest
// possible shift, so Size bytes remain usable behind Data. The old block goes first, so its
// contents are lost even if the new allocation fails.
void AlignedBytes::allocate(size_t Size) {
  release();
  auto *Block = static_cast<uint8_t *>(std::calloc(Size + 31, 1));
  if (!Block)
    throw std::bad_alloc();
  // The owner keeps the address that calloc returned, because only that one may be passed to free;
  // Data may lie further on.
  Storage.reset(Block);
  uintptr_t P = reinterpret_cast<uintptr_t>(Block);
  // An address with remainder 16 moves up by 16. The outer mask turns the 32 of an already aligned
  // address into 0.
  Data = Block + ((32 - (P & 31)) & 31);
}

void AlignedBytes::release() {
  Storage.reset();
  Data = nullptr;
}

// The whole number of pictures that a time code counts per second, so 29.97 counts as 30. Codes
// outside 1 to 8 give 0, which must not reach a division.
int32_t integerFrameRate(int32_t Code) {
  static const int32_t Rates[9] = {0, 24, 24, 25, 30, 30, 50, 60, 60};
  return Code >= 1 && Code <= 8 ? Rates[Code] : 0;
}

double doubleFrameRate(int32_t Code) {
  static const double Rates[9] = {0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
  return Code >= 1 && Code <= 8 ? Rates[Code] : 0;
}

// Settles the GOP length N, its maximum and L so that each leaves the remainder X when divided by
// M. With N 15, M 3, closed, rate code 3 and the long-GOP flag: Cap drops from 15 to 13, L rises
// from 6 to 7, N rises to 16 and is then cut to 13. The result is {13, 13, 7}.
GopShape adjustGop(int32_t N, int32_t M, int32_t MaxN, bool Closed, int32_t FrameRateCode, int32_t Format) {
  // An open GOP is a multiple of M. A closed one has one picture more, since it must end on an
  // anchor: 13 is the I-picture plus four groups of three.
  const int32_t X = Closed ? 1 : 0;
  auto Fits = [&](int32_t V) { return M <= 1 || V % M == X; };
  if (N <= 0)
    N = 15;
  int32_t L = 6;
  int32_t Cap = FrameRateCode < 4 ? 15 : 18;
  if (!Fits(Cap) && M > 1)
    Cap -= (Cap - X) % M;
  // Without a maximum from the caller, the default N + 6 is not held to Cap: N 15 at rate code 3
  // gives 21.
  if (MaxN <= 0)
    MaxN = (Format & MVENC_FORMAT_LONG_GOP) ? Cap : N + 6;
  else if (MaxN > Cap)
    MaxN = Cap;
  if (MaxN < N)
    N = 15;
  if (!Fits(L))
    L += M - (L - X) % M;
  if (!Fits(MaxN))
    MaxN -= (MaxN - X) % M;
  if (!Fits(N))
    N += M - (N - X) % M;
  // MaxN already has the right remainder, so N keeps it when it is cut to MaxN.
  if (N > MaxN)
    N = MaxN;
  if (Closed)
    MaxN = N;
  return {N, MaxN, L};
}

// Counts the pictures of Width * Height * 3 / 2 bytes that fit into 10000000 bytes, takes off A
// and C, and holds the rest D between N and 4 * N. For 352x240 with N 15, A 15 and C 12: 78 fit, D
// is 51 and the ring has 78 pictures. With large pictures the lower bound N wins, and the ring
// then takes more than those bytes.
int32_t ringSize(int32_t Width, int32_t Height, int32_t N, int32_t A, int32_t C, int32_t *Depth) {
  int32_t T = 10000000 / (Width * Height * 3 / 2) - A - C;
  int32_t D = T > 4 * N ? 4 * N : T < N ? N : T;
  if (Depth)
    *Depth = D;
  return A + C + D;
}

// Turns a time code into a picture count. Drop-frame counting leaves out two numbers in every
// minute except each tenth, which makes 2 * 54 = 108 an hour. At rate 30, 00:10:00:00 gives 18000
// - 2 * (10 - 1) = 17982.
int32_t timeCodeStart(int32_t H, int32_t Min, int32_t S, int32_t Pic, bool Drop, int32_t Rate) {
  int32_t T = (Min * 60 + H * 3600 + S) * Rate + Pic;
  if (Drop)
    T -= 2 * (Min - Min / 10) + 108 * H;
  return T;
}

static void checkTimeCode(const Gv &G) {
  int32_t Rate = integerFrameRate(G.FrameRateCode);
  bool Bad = G.TcHour < 0 || G.TcHour > 23 || G.TcMinute < 0 || G.TcMinute > 59 || G.TcSecond < 0 ||
             G.TcSecond > 59 || G.TcPicture < 0 || G.TcPicture > Rate - 1;
  // These are the two numbers that drop-frame counting leaves out, so 00:01:00:00 does not exist
  // while 00:10:00:00 does.
  if (G.TcDrop && G.TcMinute % 10 != 0 && G.TcSecond == 0 && (G.TcPicture == 0 || G.TcPicture == 1))
    Bad = true;
  if (Bad)
    raiseError(MVENC_E_TIMECODE);
}

static int32_t stride32(int32_t V) { return (V + 31) & ~31; }

// Sizes everything that has one entry per ring picture or per macroblock. The per-picture records
// hold raw pointers into the flat arrays, so none of those arrays may be resized afterwards.
// Running out of memory at any step becomes the engine's own error.
static void allocateWorkAreas(Gv &G) {
  const int32_t R = G.R, B = G.MbCount;
  const size_t F = size_t(G.FrameSize);
  try {
    G.Gop.assign(R, GopParam{});
    G.Slots.assign(R, MvencFrameSlot{});
    G.Pic.assign(R, PicParam{});
    G.Mb.assign(R, MbParam{});
    G.FrameBuff.allocate(F * R);
    G.FrameIndex.resize(R);
    // FrameSize is built from strides that are multiples of 32, so every picture starts on a
    // 32-byte boundary just as the block does.
    for (int32_t I = 0; I < R; ++I)
      G.FrameIndex[I] = G.FrameBuff.Data + F * I;
    G.LocalFrameBuff.allocate(F * 3);
    for (int I = 0; I < 3; ++I)
      G.LFrmIndex[I] = G.LocalFrameBuff.Data + F * I;
    G.SlotRing.resize(R);
    G.MoIndex.resize(R);
    for (int32_t I = 0; I < R; ++I) {
      G.Slots[I].pucFrame = G.FrameIndex[I];
      G.SlotRing[I] = &G.Slots[I];
      G.MoIndex[I] = I;
    }
    const size_t Cells = size_t(B) * R;
    for (auto *V : {&G.MbTypeArr, &G.MotionTypeArr, &G.DctTypeArr, &G.CbpArr, &G.QCodeArr})
      V->assign(Cells, 0);
    G.MvForArr.assign(4 * Cells, 0);
    G.MvBakArr.assign(4 * Cells, 0);
    for (auto *V : {&G.DifficultyArr, &G.ActivityArr, &G.MadArr, &G.AdArr})
      V->assign(Cells, 0);
    // Each picture gets its own window of B entries in the shared arrays. With 1350 macroblocks,
    // picture 2 starts at entry 2700, and at 10800 in the vector arrays, which hold four entries
    // per macroblock.
    for (int32_t I = 0; I < R; ++I) {
      size_t O = size_t(I) * B;
      G.Mb[I] = {G.MbTypeArr.data() + O,     G.MotionTypeArr.data() + O, G.DctTypeArr.data() + O,
                 G.CbpArr.data() + O,        G.QCodeArr.data() + O,      G.MvForArr.data() + 4 * O,
                 G.MvBakArr.data() + 4 * O,  G.DifficultyArr.data() + O, G.ActivityArr.data() + O,
                 G.MadArr.data() + O,        G.AdArr.data() + O};
    }
    G.SliceTbl.assign(B, 0);
    G.TraceBuff.assign(R, 0);
    G.MinReq.assign(R, 0);
    G.CopyBmap.assign(R, 0);
    G.Entries.assign(R, MvencPictureEntry{});
    if (G.Captions) {
      G.CcLength = 6 * R + 6;
      G.CcBuffer.assign(G.CcLength, 0);
    }
  } catch (const std::bad_alloc &) {
    raiseError(MVENC_E_ALLOC);
  }
  // Slices: one per picture in MPEG-1, one per macroblock row otherwise. A
  // slice of one macroblock is marked as a first one: it must reset the
  // predictors, and neither mark lets it be skipped.
  if (G.mpeg1()) {
    // The first mark is written last on purpose: with a single macroblock both writes hit the same
    // entry and the 1 must stay.
    G.SliceTbl[B - 1] = 2;
    G.SliceTbl[0] = 1;
  } else {
    for (int32_t Row = 0; Row < G.MbRows; ++Row) {
      G.SliceTbl[Row * G.MbCols + G.MbCols - 1] = 2;
      G.SliceTbl[Row * G.MbCols] = 1;
    }
  }
}

void releaseWorkAreas(Gv &G) {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  auto Free = [](auto &V) { std::remove_reference_t<decltype(V)>().swap(V); };
  Free(G.Gop);
  Free(G.Slots);
  Free(G.Pic);
  Free(G.Mb);
  G.FrameBuff.release();
  Free(G.FrameIndex);
  G.LocalFrameBuff.release();
  for (auto &P : G.LFrmIndex)
    P = nullptr;
  Free(G.SlotRing);
  Free(G.MoIndex);
  for (auto *V : {&G.MbTypeArr, &G.MotionTypeArr, &G.DctTypeArr, &G.CbpArr, &G.QCodeArr})
    Free(*V);
  Free(G.MvForArr);
  Free(G.MvBakArr);
  for (auto *V : {&G.DifficultyArr, &G.ActivityArr, &G.MadArr, &G.AdArr})
    Free(*V);
  for (auto *V : {&G.YIq, &G.YNiq, &G.CIq, &G.CNiq})
    Free(*V);
  for (auto *V : {&G.YIqI, &G.YNiqI, &G.CIqI, &G.CNiqI, &G.YIqII, &G.YNiqII, &G.CIqII, &G.CNiqII})
    Free(*V);
  Free(G.SliceTbl);
  Free(G.TraceBuff);
  Free(G.MinReq);
  Free(G.CopyBmap);
  Free(G.Entries);
  Free(G.CcBuffer);
  releaseMotionEstimation(G);
}

// Fills G from P and writes the adjusted GOP lengths and the out fields back to P. A refused value
// leaves through raiseError with G only partly filled, and possibly after the GOP lengths in P
// have been changed.
void setParam(Gv &G, MvencParam &P) {
  // Copy the parameters.
  G.Format = P.iFormat;
  G.PictureUserData = P.iPictureUserData;
  G.Width = P.iWidth;
  G.Height = P.iHeight;
  G.ChromaWidth = P.iChromaWidth;
  G.ChromaHeight = P.iChromaHeight;
  // The height alone decides about the display extension; a negative display size falls back to
  // the coded size.
  G.DisplayExtension = P.iDisplayHeight >= 0;
  G.DisplayWidth = P.iDisplayWidth < 0 ? P.iWidth : P.iDisplayWidth;
  G.DisplayHeight = P.iDisplayHeight < 0 ? P.iHeight : P.iDisplayHeight;
  G.VideoFormat = P.ucVideoFormat;
  G.ColourPrimaries = P.ucColourPrimaries;
  G.TransferCharacteristics = P.ucTransferCharacteristics;
  G.MatrixCoefficients = P.ucMatrixCoefficients;
  G.QScaleType = P.iQScaleType ? 1 : 0;
  G.AlternateScan = P.iAlternateScan ? 1 : 0;
  G.NumOfQmatrix = P.iNumOfQmatrix;
  G.QSet[0] = P.iIntraYQmatrix;
  G.QSet[1] = P.iNonIntraYQmatrix;
  G.QSet[2] = P.iIntraCQmatrix;
  G.QSet[3] = P.iNonIntraCQmatrix;
  G.M = P.iGopM;
  G.Closed = (P.iGopFlags & MVENC_GOP_CLOSED) ? 1 : 0;
  G.AspectRatio = P.iAspectRatio;
  G.FrameRateCode = P.iFrameRateCode;
  G.BitRate = P.iBitRate;
  G.TcHour = P.iTcHour;
  G.TcMinute = P.iTcMinute;
  G.TcSecond = P.iTcSecond;
  G.TcPicture = P.iTcPicture;
  G.TcDrop = P.iTcDropFrame ? 1 : 0;
  G.VbvBufferSize = P.iVbvBufferSize;
  G.SequenceUserData = P.iSequenceUserData;
  G.TopFieldFirst = P.iBottomFieldFirst ? 0 : 1;
  G.TargetVbvDelay = P.iTargetVbvDelay;
  G.Options = P.iOptions;
  G.IntraOnly = P.iIntraOnly == 1 ? 1 : 0;
  G.RepeatLevel = P.iRepeatLevel;
  int32_t Kind = (P.iOptions >> MVENC_OPT_THUMB_SHIFT) & 0xFF;
  G.ThumbKind = (Kind == MVENC_THUMB_RGB24 || Kind == MVENC_THUMB_RGB12) ? Kind : 0;
  G.ThumbWidth = (P.iThumbnailSize >> 8) & 0xFF;
  G.ThumbHeight = P.iThumbnailSize & 0xFF;
  // Three bytes a pixel for RGB24 and one and a half for RGB12: 80x60 takes 14400 or 7200 bytes.
  G.ThumbBytes = G.ThumbKind == MVENC_THUMB_RGB24   ? G.ThumbWidth * G.ThumbHeight * 3
                 : G.ThumbKind == MVENC_THUMB_RGB12 ? (G.ThumbWidth * G.ThumbHeight * 3) / 2
                                                    : 0;
  G.RepeatDecision = (P.iOptions & MVENC_OPT_ADAPTIVE_REPEAT) ? 1 : 0;
  G.EndCode = (P.iOptions & MVENC_OPT_NO_END_CODE) ? 0 : 1;
  G.SceneDetect = (P.iOptions & MVENC_OPT_NO_SCENE_CHANGE) ? 0 : 1;
  G.Captions = (P.iOptions & MVENC_OPT_CAPTIONS) ? 1 : 0;

  // Values the engine cannot work with at all are refused before anything
  // divides by them. They fail the call: the engine has nothing it could
  // put in their place, so this is no case for a warning.
  if (G.M < 1)
    raiseError(MVENC_E_GOP);
  if (G.FrameRateCode < 1 || G.FrameRateCode > 8 || G.BitRate <= 0 || G.VbvBufferSize <= 0)
    raiseError(MVENC_E_PARAMETER_SYNTAX);
  // 4:2:0 only: the chrominance planes are half the size in both directions,
  // or every chrominance block would be read from outside its plane.
  if (G.Width < 16 || G.Height < 16 || G.Width > 4095 || G.Height > 4095 || G.ChromaWidth != G.Width / 2 ||
      G.ChromaHeight != G.Height / 2)
    raiseError(MVENC_E_PICTURE_SIZE);

  // GOP shape.
  GopShape Shape = adjustGop(P.iGopN, G.M, P.iMaxGopN, G.Closed != 0, G.FrameRateCode, G.Format);
  G.N = P.iGopN = Shape.N;
  G.MaxN = P.iMaxGopN = Shape.MaxN;
  G.L = Shape.L;
  // The delay counts 90 kHz ticks: 30000 ticks at 6000000 bits/s are 2000000 bits. The product is
  // formed as a double because it would not fit 32 bits.
  G.StartVbvFullness = int32_t(double(P.iStartVbvDelay) * G.BitRate / 90000);

  // Motion-search defaults.
  const int32_t W = G.Width, H = G.Height;
  const bool Small = W < 192 || H < 192, Mpeg1 = (G.Format & MVENC_FORMAT_MPEG1) != 0;
  std::array<int32_t, 6> Defaults;
  if (Small && Mpeg1)
    Defaults = {5, 5, W / 14 + 5, H / 14 + 5, 2, 2};
  else if (Small)
    Defaults = {5, 5, W / 32 + 8, H / 32 + 8, 3, 2};
  else if (Mpeg1)
    Defaults = {(W / 14 + 8) / 4, (H / 14 + 8) / 4, 7, 5, 2, 2};
  else
    Defaults = {(W / 32 + 1) / 4, (H / 32 + 3) / 4, 4, 2, 3, 2};
  // A negative entry asks for the default, each on its own; 0 is taken as given. For 352x240 in
  // MPEG-1 the defaults are 8, 6, 7, 5, 2, 2.
  for (int I = 0; I < 6; ++I)
    G.SearchRange[I] = P.iSearchRange[I] < 0 ? Defaults[I] : P.iSearchRange[I];

  // Code paths, kept in this context.
  for (int I = 0; I < MVENC_NUM_CODE_PATHS; ++I)
    G.FamilyPath[I] = P.iUseCodePaths == 1 ? P.iCodePath[I] : G.InitCodePath;
  G.Dsp = makeKernels(G.FamilyPath, G.ForcePlain);

  G.LastIndex = kNoLastIndex;
  G.NumDecimated = kDecimatedFrames;

  // Fixed sequence values.
  G.MaxVbvFullness = int32_t(std::min<int64_t>(int64_t(65534.0 * G.BitRate / 90000), G.VbvBufferSize));
  G.DefaultVbvDelay = 0xFFFF;
  G.IntraDcPrecision = 0;
  G.IntraVlcFormat = 0;
  G.BrokenLink = 0;
  G.LowDelay = 0;
  G.FrameRateExtN = G.FrameRateExtD = 0;
  G.ProgressiveSequence = G.Format & MVENC_FORMAT_PROGRESSIVE;
  G.ProfileLevel = 0x48;
  G.ChromaFormat = 1;

  const int32_t FormatKind = G.Format & 3;
  if (FormatKind == 0) {
    G.ConstrainedParameters = 0;
    if (W % 16 || H % 32)
      raiseError(MVENC_E_PICTURE_SIZE);
  } else {
    if (FormatKind == 3)
      G.QScaleType = 0;
    G.AlternateScan = 0;
    if (W % 16 || H % 16)
      raiseError(MVENC_E_PICTURE_SIZE);
    int32_t Mbs = ((W + 15) / 16) * ((H + 15) / 16);
    // The rate is truncated, so 29.97 counts as 29 here: 352x240 has 330 macroblocks, and 330 * 29
    // = 9570 stays within 9900.
    int32_t Rate = int32_t(doubleFrameRate(G.FrameRateCode));
    G.ConstrainedParameters = W <= 768 && H <= 576 && Mbs <= 396 && Mbs * Rate <= 9900 && Rate <= 30 &&
                              G.BitRate <= 1856000 && G.VbvBufferSize <= 327680;
  }
  if (G.M > 1 || G.Closed) {
    // For M above 1 adjustGop has already arranged this remainder. What is caught here is a closed
    // GOP with M 1, since N % 1 is 0 and never 1.
    if (G.N % G.M != G.Closed) {
      std::snprintf(G.Message, sizeof G.Message, "GOP = %d , M = %d", G.N, G.M);
      raiseError(MVENC_E_GOP);
    }
  }
  checkTimeCode(G);
  G.TcStart = timeCodeStart(G.TcHour, G.TcMinute, G.TcSecond, G.TcPicture, G.TcDrop != 0,
                            integerFrameRate(G.FrameRateCode));

  // Geometry and the ring.
  G.LumaStride = stride32(W);
  G.ChromaStride = stride32(G.ChromaWidth);
  G.MbCols = (W + 15) / 16;
  G.MbRows = (H + 15) / 16;
  G.MbCount = G.MbCols * G.MbRows;
  G.FrameSize = G.LumaStride * H + 2 * G.ChromaStride * G.ChromaHeight;
  const int32_t A = G.L + G.M + 6, C = std::max(G.M, 3) + 3 * G.M;
  G.R = ringSize(W, H, G.N, A, C, &G.Depth);
  // 720x480 has Depth 15 with N 15, which is raised to 2 GOPs; 352x240 has Depth 51 and gets 3.
  G.GopsAhead = std::clamp(G.Depth / G.N, 2, 3);
  buildStageTable(G);

  // Tables and work areas.
  initDctMatrix();
  initDctTables(G);
  allocateWorkAreas(G);
  initGopRecords(G);
  buildMatrices(G);
  buildDerivedTables(G);
  G.NextCodingNo = 0;
  G.LastRef = -1;
  G.InputCount = 0;
  G.LastStageIndex = -1;
  G.G = G.K = G.RepeatToggle = 0;
  std::fill(std::begin(G.LevelHistory), std::end(G.LevelHistory), 0);
  G.RepeatT1 = (G.RepeatLevel - 4) / 2 + 4;
  G.RepeatT2 = (3 * G.RepeatLevel - 12) / 4 + 4;
  G.SceneRef = 512;
  G.SceneLast = 0;
  std::fill(std::begin(G.SceneHistory), std::end(G.SceneHistory), 0);
  G.SceneHistoryPos = 0;
  G.RefToggle = 0;
  G.BCount = 0;
  initMotionEstimation(G);
  G.Coder = MbCoderState{};
  G.GopCount = 0;
  initRateControl(G);
  G.Bits.reset();
  G.SeqUserDataPending = 1;
  G.VbvDelay = 0xFFFF;
  G.TemporalRefBase = 0;
  G.CcWrite = G.CcConsumed = 0;
  G.CcRangeStart = G.CcRangeEnd = 0;
  G.SeqHeaderPos = G.GopHeaderPos = G.PictureHeaderPos = -1;
  G.DoneCount = 0;
  G.ByteMark = 0;
  G.PictureInfo = {G.VbvBufferSize, 0, 0, G.Entries.data()};

  // Out fields.
  const double Rate = doubleFrameRate(G.FrameRateCode);
  // The bits of a whole ring at the nominal rate. With 42 pictures, 6000000 bits/s, 25 pictures/s
  // and a buffer of 1835008 this is 10080000; the limit becomes 3723440 bytes and the caller's
  // buffer size, a fifth larger, 4468128.
  int64_t Bits = int64_t(G.R * (G.BitRate / Rate));
  G.OutputLimit = int32_t(double((Bits + G.VbvBufferSize) >> 3) * 2.5);
  P.iLumaStride = G.LumaStride;
  P.iChromaStride = G.ChromaStride;
  P.iNumOfFrames = G.R;
  // Points into the context: the caller may use the ring only until the work areas are released.
  P.pprFrameRing = G.SlotRing.data();
  P.iOutBufferSize = int32_t(G.OutputLimit * 1.2);
  P.prPictureInfo = &G.PictureInfo;
}

}  // namespace mvenc
