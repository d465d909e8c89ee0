// Internal operations of the engine, grouped by the file that defines them.
#pragma once

#include <cstdint>

#include "codec/mvenc/context.h"

namespace mvenc {

// setparam.cpp
void setParam(Gv &G, MvencParam &P);
void releaseWorkAreas(Gv &G);
int32_t ringSize(int32_t Width, int32_t Height, int32_t N, int32_t A, int32_t C, int32_t *Depth);
struct GopShape {
  int32_t N, MaxN, L;
};
GopShape adjustGop(int32_t N, int32_t M, int32_t MaxN, bool Closed, int32_t FrameRateCode, int32_t Format);
int32_t timeCodeStart(int32_t H, int32_t Min, int32_t S, int32_t Pic, bool Drop, int32_t IntegerRate);
int32_t integerFrameRate(int32_t FrameRateCode);
double doubleFrameRate(int32_t FrameRateCode);

// pipeline.cpp
void buildStageTable(Gv &G);
void feedPicture(Gv &G, int32_t FrameSlot);
void tick(Gv &G);
void stageFinish(Gv &G, int32_t Index);

// picture_type.cpp
void stagePictureType(Gv &G, int32_t Index);
void stageCodingOrder(Gv &G, int32_t Index);
void stageSceneChange(Gv &G, int32_t Index);
void stageBeforeCoding(Gv &G, int32_t Index);
int repeatLevelCheck(const Gv &G);

// gop.cpp
void initGopRecords(Gv &G);
void stageGopBoundary(Gv &G, int32_t Index);
void stageGopBookkeeping(Gv &G, int32_t Index);
void markAllIntra(Gv &G, uint8_t *MbTypes);

// motion_zero.cpp: zero-vector costs, for intra-only coding and repeated
// B-pictures
void intraOnlyPicture(Gv &G, PicParam &P, MbParam &Mb);
void zeroVectorPicture(Gv &G, PicParam &P, MbParam &Mb, const uint8_t *Fwd, const uint8_t *Bwd);

// motion_est.cpp
void initMotionEstimation(Gv &G);
void releaseMotionEstimation(Gv &G);
void stageMotion(Gv &G, int32_t Index);

// ratecontrol.cpp
void initRateControl(Gv &G);
void stagePreparePicture(Gv &G, int32_t Index);
int macroblockQuantiser(Gv &G, int Type, int32_t Bits, int32_t Address, PicParam &P);
void stageVbvUpdate(Gv &G, int32_t Index);
int64_t gopComplexity(Gv &G, const GopParam &Rec);
void checkOutputLimit(Gv &G);

// quant.cpp
void buildMatrices(Gv &G);
void buildDerivedTables(Gv &G);
int nonLinearCode(int32_t Value);
int quantiserScale(int Code, int QScaleType);

// dct.cpp
void initDctTables(Gv &G);

// headers.cpp
void putSequenceHeader(Gv &G);
void putSequenceHeaderMpeg1(Gv &G);
void putSequenceExtension(Gv &G);
void putExtensionAndUserData(Gv &G, int Kind);
void putGopHeader(Gv &G, const PicParam &P);
void putPictureHeader(Gv &G, const PicParam &P);
void putPictureHeaderMpeg1(Gv &G, const PicParam &P);
void putPictureCodingExtension(Gv &G, const PicParam &P);
void putSliceHeader(Gv &G, int RowPlusOne, int QCode);
int storeCaptionData(Gv &G, const uint8_t *Bytes, int32_t Display);
struct TimeCode {
  int Drop, Hours, Minutes, Seconds, Pictures;
};
TimeCode timeCodeOf(int32_t T, int32_t IntegerRate, bool Drop);
int32_t vbvDelayFor(double F, double BitRate);

// vlc.cpp
void putMbAddressIncrement(BitWriter &W, int Increment);
void putMotionVector(BitWriter &W, int Delta, int FCode);
void putDcDifferential(BitWriter &W, int Diff, bool Chroma);
void putCoefficient(BitWriter &W, int Run, int Level, bool First, bool Mpeg1);
void putEndOfBlock(BitWriter &W);
// The levels of one block in scan order (bit k of Mask: scan position k has
// a level; Scan maps positions to storage), each pair coded as
// putCoefficient codes it, then the end of block.
void putBlockLevels(BitWriter &W, const int16_t *Levels, const uint8_t *Scan, uint64_t Mask, int Start, bool Mpeg1);

// mbcoder.cpp
void codeMacroblock(Gv &G, const PicParam &P, const MbParam &Mb, int Col, int Row, int QCode);
void resetCoderForPicture(Gv &G);

// encode_picture.cpp
void stageEncodePicture(Gv &G, int32_t Index);
int putSequenceEnd(Gv &G);

// thumbnail.cpp
void makeThumbnail(int Kind, uint8_t *Out, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int LumaStride,
                   int Height, int ChromaStride);

}  // namespace mvenc
