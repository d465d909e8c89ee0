// The video half of the pipeline: the decoder wrapper writing pictures
// straight into the encoder's frame ring, and the encoder's set-up.
#include <algorithm>
#include <cstring>

#include "recoder/decoder/cpu_features.h"
#include "recoder/pipeline/transcode_handle.h"
#include "recoder/transcoder/stream_headers.h"

// The record is filled by word number, as the encoder's 32-bit layout
// numbers them; the first 64 words keep their places in this build.
static_assert(offsetof(MvencParam, iNumOfFrames) == 63 * 4, "parameter words 0-63 keep their 32-bit offsets");

namespace {

// Copies the bytes instead of assigning through a cast pointer, which would break the aliasing
// rules. Word has to stay within 0 to 63, the range the assertion above covers; the highest one
// written below is 56.
void setWord(MvencParam &P, int Word, int32_t Value) {
  std::memcpy(reinterpret_cast<uint8_t *>(&P) + Word * 4, &Value, sizeof Value);
}

// Encoder type (word 0) by target kind: VideoCD-type MPEG-1, MPEG-1,
// MPEG-2 progressive, MPEG-2 interlaced.
int32_t encoderType(int32_t Kind, int32_t Current) {
  // An unknown kind keeps Current, which setVideoMethod reads just after clearing the record, so
  // it is the record's initial value and not an earlier target's.
  switch (Kind) {
  case 0: return 7;
  case 1: return 3;
  case 2: return 1;
  case 3: return 0;
  default: return Current;
  }
}

constexpr int32_t kVcdType = 7;
constexpr int32_t kVcdBitRate = 1151929;
constexpr int32_t kVcdVbvBits = 327680;
constexpr int32_t kVcdStartDelay = 20481;  // 90 kHz ticks

int32_t codePathFor(int32_t Level) { return Level <= 0 ? 0 : Level < 3 ? 4 : 6; }

// One luma plane and two chroma planes, counted by stride and not by width. A 352x240 picture with
// strides 352 and 192 takes 84480 + 2 * 23040 = 130560 bytes.
size_t slotPictureBytes(const MvencParam &P) {
  return size_t(P.iLumaStride) * size_t(P.iHeight) + 2 * size_t(P.iChromaStride) * size_t(P.iChromaHeight);
}

// Picture is a running number from 0, not a ring index. The remainder needs iNumOfFrames above 0,
// which openVideoEncoder checks before it reports success.
MvencFrameSlot &slotOf(VideoSide &V, int32_t Picture) {
  return *V.Param.pprFrameRing[Picture % V.Param.iNumOfFrames];
}

// A negative From means that no good picture came before; the target slot then keeps whatever it
// holds.
void copySlot(VideoSide &V, int32_t From, int32_t To) {
  if (From < 0 || From == To)
    return;
  std::memcpy(slotOf(V, To).pucFrame, slotOf(V, From).pucFrame, slotPictureBytes(V.Param));
}

}  // namespace

int32_t probeProcessorLevel() {
  const uint32_t Flags = mvdec::CpuFeatureFlags();
  if (Flags & mvdec::CPU_INTEGER_SSE)
    return 3;
  return (Flags & mvdec::CPU_MMX) ? 1 : 0;
}

// Must run before openVideoDecoder and openVideoEncoder, which read pSource and Param. Clearing
// the record also drops the frame ring that slotOf uses, so it must not be called while pictures
// are being decoded or encoded.
void setVideoMethod(VideoSide &V, VideoStreamInfo &Source, VideoStreamInfo &Target) {
  if (V.ProcessorLevel < 0)
    V.ProcessorLevel = probeProcessorLevel();
  V.pSource = &Source;
  V.pTarget = &Target;
  MvencParam &P = V.Param;
  P = MvencParam{};
  const int32_t Type = encoderType(Target.nKind, P.iFormat);
  // Rounds down to a multiple of 3, with 3 as the least: 14 gives 12, 2 gives 3. Lengths outside 1
  // to 14, 0 included, give 15.
  const int32_t Gop = Target.nGopLength >= 1 && Target.nGopLength <= 14 ? std::max(3, Target.nGopLength / 3 * 3) : 15;
  const int32_t Optimise = V.ProcessorLevel <= 0 ? 0 : V.ProcessorLevel < 3 ? 4 : 6;
  const struct {
    int Word;
    int32_t Value;
  } Words[] = {
      {0, Type}, {1, 1},
      {2, Target.nCodedWidth}, {3, Target.nCodedHeight}, {4, Target.nChromaWidth}, {5, Target.nChromaHeight},
      {6, Target.nDisplayWidth}, {7, Target.nDisplayHeight}, {8, Target.nLineStandard},
      {9, 1}, {10, 1},
      {11, -1}, {12, -1}, {13, -1}, {14, -1}, {15, -1}, {16, -1},  // search ranges: the encoder's defaults
      {17, 2}, {18, 1}, {19, 1}, {20, 1}, {21, 1},
      {22, Gop}, {23, 3}, {24, 12}, {25, 4}, {26, Target.nBitRate}, {27, 1},
      {32, Target.nVbvSize}, {33, Target.nVbvDelay}, {34, Target.nVbvDelay},
      {43, Target.nGopLength}, {46, 1},
  };
  for (const auto &W : Words)
    setWord(P, W.Word, W.Value);
  // At processor level 3 these words get 6, save 51 and 56, which stay at 4.
  for (int Word = 47; Word <= 56; ++Word)
    setWord(P, Word, (Word == 51 || Word == 56) && Optimise == 6 ? 4 : Optimise);

  // This type has a fixed picture size and rate, so the table's values are overridden. The sizes
  // and buffer figures are written back to Target too, so that it agrees with the record.
  if (Type == kVcdType) {
    const bool Lines525 = Target.nLineStandard == 2;
    const int32_t Height = Lines525 ? 240 : 288;
    P.iWidth = P.iDisplayWidth = 352;
    P.iHeight = P.iDisplayHeight = Height;
    P.iChromaWidth = 176;
    P.iChromaHeight = Height / 2;
    P.iAspectRatio = Lines525 ? 12 : 8;
    P.iFrameRateCode = Lines525 ? 4 : 3;
    P.iBitRate = kVcdBitRate;
    P.iVbvBufferSize = kVcdVbvBits;
    P.iSequenceUserData = 0;
    P.iStartVbvDelay = kVcdStartDelay;
    Target.nCodedWidth = Target.nDisplayWidth = 352;
    Target.nCodedHeight = Target.nDisplayHeight = Height;
    Target.nChromaWidth = 176;
    Target.nChromaHeight = Height / 2;
    Target.nVbvSize = kVcdVbvBits;
    Target.nVbvDelay = kVcdStartDelay;
  }
  Source.nFrameRateCode = Target.nFrameRateCode;
}

// The size is a floor of 1 MiB: a stated 40960 gives 204800 and is raised to 1048576, and a
// negative size counts as 0.
bool openVideoDecoder(VideoSide &V) {
  // Five VBV buffers of input; a source that states a tiny buffer still
  // gets room for a few large pictures.
  const size_t Capacity = std::max<size_t>(size_t(std::max(V.pSource->nVbvSize, 0)) * 5, size_t{1} << 20);
  V.Wrapper = DecoderWrapper::open(Capacity);
  if (!V.Wrapper)
    return false;
  V.Desc = DecodeFrameDesc{};
  V.Desc.outputFormat = ringPictureFor(V.pSource->nCodedWidth, V.pSource->nCodedHeight).nOutputCode;
  V.Desc.outputPitch = 32;
  V.Desc.decodeMask = 7;
  V.DecoderState = STAGE_OPEN;
  return true;
}

// The state turns to open before the parameters are set, so that after a refusal closeVideo still
// finalizes the encoder as well as releasing it. A false result leaves that clean-up to
// closeVideo.
bool openVideoEncoder(VideoSide &V) {
  if (V.ProcessorLevel < 0)
    V.ProcessorLevel = probeProcessorLevel();
  if (iInitCorvaneMpegEncoder(codePathFor(V.ProcessorLevel), &V.Encoder) != 0 || !V.Encoder)
    return false;
  V.EncoderState = STAGE_OPEN;
  if (iSetParamCorvaneMpegEncoder(&V.Param, V.Encoder) != 0)
    return false;
  // The decoder writes rows at a 32-byte granularity straight into the slots.
  const MvencParam &P = V.Param;
  // One call's output may need more than the usual buffer: the encoder says how much.
  if (P.iOutBufferSize > 0 && size_t(P.iOutBufferSize) > V.Encoded.size())
    V.Encoded.resize(size_t(P.iOutBufferSize));
  // Both strides must be the width rounded up to 32, as 176 becomes 192; with another stride the
  // decoder's rows would not line up with the encoder's.
  return P.iNumOfFrames > 0 && P.pprFrameRing && P.prPictureInfo &&
         P.iLumaStride == (P.iWidth + 31) / 32 * 32 && P.iChromaStride == (P.iChromaWidth + 31) / 32 * 32;
}

static bool decodeInto(VideoSide &V, int32_t Keep);

// Decoded moves on only after success, so a call that finds too little data leaves the slot number
// to be used again.
bool decodePicture(VideoSide &V, int32_t Keep) {
  if (!decodeInto(V, Keep))
    return false;
  ++V.Decoded;
  return true;
}

static bool decodeInto(VideoSide &V, int32_t Keep) {
  DecoderWrapper &W = *V.Wrapper;
  const int32_t Current = V.Decoded;
  // Pictures owed from an earlier error are paid out first, without touching the decoder.
  if (V.Repeats > 0) {
    copySlot(V, V.RememberedSlot, Current);
    --V.Repeats;
    return true;
  }
  if (W.held() < 3)
    W.compact();
  for (;;) {
    if (W.held() <= Keep) {
      W.compact();
      return false;
    }
    MvencFrameSlot &Slot = slotOf(V, Current);
    Slot.iFilled = 1;
    Slot.iFrameNo = Current;
    Slot.iCopiesBefore = Slot.iCopiesAfter = 0;
    Slot.iReserved24 = 0;
    Slot.pucCcData = nullptr;
    Slot.iReserved32 = 0;
    V.Desc.outputBuffer = Slot.pucFrame;
    const int32_t Result = W.decode(V.Desc);
    // Before the first error a skipped picture yields no output and the loop fills the same slot
    // again. After one, the remembered picture stands in for it, which keeps the count.
    if (Result == MPEG3DEC_OK && V.Desc.skipped) {
      if (!V.AfterError)
        continue;
      copySlot(V, V.RememberedSlot, Current);
      return true;
    }
    if (Result == MPEG3DEC_OK)
      return true;
    // A damaged stretch: every picture held is replaced by the last good
    // one, so the output keeps the source's picture count.
    W.compact();
    // This call delivers one replacement itself, so 4 pictures held leave 3 repeats. The count is
    // taken before the wrapper is reset.
    V.Repeats = std::max(0, W.held() - 1);
    // An error on picture 0 gives -1, which copySlot takes as nothing to copy.
    V.RememberedSlot = Current - 1;
    copySlot(V, V.RememberedSlot, Current);
    W.reset();
    W.discontinuity();
    // The caller sees a normal picture; the error shows only in this field.
    V.ErrorPosition = Current;
    V.AfterError = true;
    return true;
  }
}

bool encodePicture(VideoSide &V, bool Last) {
  int32_t Bytes = 0;
  const uint32_t R = Last ? iLastEncodeCorvaneMpegEncoder(V.Encoded.data(), V.PictureNumber, &Bytes, V.Encoder)
                          : iEncodeCorvaneMpegEncoder(V.Encoded.data(), V.PictureNumber, &Bytes, V.Encoder);
  // A non-zero result of severity 2 is let through; other non-zero results end the encoding.
  if (R != 0 && MVENC_RESULT_SEVERITY(R) != 2)
    return false;
  if (Bytes < 0 || size_t(Bytes) > V.Encoded.size())
    return false;
  ++V.PictureNumber;
  const MvencPictureInfo &Info = *V.Param.prPictureInfo;
  V.EncodedPictures.clear();
  for (int32_t I = 0; I < Info.iNumOfPictures; ++I) {
    const MvencPictureEntry &E = Info.prEntries[I];
    V.EncodedPictures.push_back(MuxPicture{E.iPictureType, uint32_t(E.iBytes), uint32_t(E.iDisplayIndex),
                                           E.iStatus, uint32_t(std::max(E.iPictureHeaderOffset, 0))});
  }
  // Each call writes from the start of Encoded and replaces the count and the picture list, so the
  // previous output must have been taken before the next call.
  V.EncodedBytes = size_t(Bytes);
  return true;
}

void closeVideo(VideoSide &V) {
  // Finalizing comes before the exit call, which takes the handle. A second close finds Encoder
  // null and skips both, so the destructor may follow an explicit close.
  if (V.Encoder) {
    if (V.EncoderState != STAGE_CLOSED)
      iFinalizeCorvaneMpegEncoder(V.Encoder);
    iExitCorvaneMpegEncoder(&V.Encoder);
  }
  V.Encoder = nullptr;
  V.EncoderState = STAGE_CLOSED;
  V.Wrapper.reset();
  V.DecoderState = STAGE_CLOSED;
}

VideoSide::~VideoSide() { closeVideo(*this); }

// Starts the numbering again at picture 0 but leaves the decoder, the encoder and the parameter
// record as they are.
void VideoSide::reset() {
  if (Wrapper)
    Wrapper->reset();
  EncodedBytes = 0;
  EncodedPictures.clear();
  DataState = DATA_RESET;
  PictureNumber = Decoded = 0;
  ErrorPosition = -1;
  Repeats = 0;
  RememberedSlot = -1;
  AfterError = false;
}
