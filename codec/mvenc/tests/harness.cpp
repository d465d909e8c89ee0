/*
 * Makes synthetic 4:2:0 frames, runs them through the encoder's exported calls and gathers what
 * comes back for comparison. Both public encode entry points end in encodeImpl, which initialises,
 * sets parameters, then fills a ring slot and encodes frame by frame before tearing down. With
 * capture on, a hook copies reconstructed pictures into the result by display index. Other helpers
 * run command-line decoders on a stream file and turn their output into pictures or type strings
 * in the same layout, so the two sides can be compared.
 */
#include "harness.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <fstream>

#include "codec/mvenc/context.h"

namespace mvenc_test {

// The background is sampled at C + Shift, so it slides left by Speed samples a frame, while the
// box goes 3 right and 2 down whatever the speed. Width and height must be even for the chroma
// planes to fill the buffer exactly.
Picture movingPattern(int W, int H, int N, int Speed) {
  Picture P;
  P.Width = W;
  P.Height = H;
  P.Data.resize(size_t(W) * H * 3 / 2);
  uint8_t *Y = P.Data.data();
  uint8_t *Cb = Y + W * H, *Cr = Cb + W * H / 4;
  const int Shift = N * Speed;
  // The origin wraps before the box can leave a picture of normal size: at width 352 the modulus
  // is 288, so frame 83 gives 289 % 288 = 1. The floor of 1 keeps tiny sizes from a modulus of
  // zero.
  const int BoxX = (40 + N * 3) % std::max(1, W - 64), BoxY = (20 + N * 2) % std::max(1, H - 48);
  for (int R = 0; R < H; ++R)
    for (int C = 0; C < W; ++C) {
      int X = C + Shift;
      // A ramp of 0 to 159 plus 12 on alternate 8x8 squares; with the sine's 20 either way, the
      // background stays within 20 to 231.
      int V = 40 + (X * 160) / (W + 64) % 160 + ((R / 8 + X / 8) % 2) * 12;
      V += int(20 * std::sin((X + R) * 0.15));
      if (C >= BoxX && C < BoxX + 48 && R >= BoxY && R < BoxY + 32)
        V = 220 - ((C - BoxX) ^ (R - BoxY)) % 24;
      Y[R * W + C] = uint8_t(std::clamp(V, 16, 235));
    }
  for (int R = 0; R < H / 2; ++R)
    for (int C = 0; C < W / 2; ++C) {
      Cb[R * W / 2 + C] = uint8_t(128 + int(40 * std::sin((C + Shift / 2) * 0.05)));
      Cr[R * W / 2 + C] = uint8_t(128 + int(40 * std::cos(R * 0.07 + N * 0.1)));
    }
  return P;
}

// The format follows from the height for MPEG-2: 480 % 32 is 0 and gives 0, while 240 % 32 is 16
// and gives 1. Strides, ring and buffer sizes stay zero here, so read them only after the
// set-parameter call.
MvencParam baseParam(int Width, int Height, bool Mpeg1, int BitRate) {
  MvencParam P = {};
  // Interlaced MPEG-2 needs a height in whole macroblock pairs.
  P.iFormat = Mpeg1 ? 3 : Height % 32 ? 1 : 0;
  P.iWidth = Width;
  P.iHeight = Height;
  P.iChromaWidth = Width / 2;
  P.iChromaHeight = Height / 2;
  P.iDisplayWidth = -1;
  P.iDisplayHeight = Mpeg1 ? -1 : Height;
  for (int &S : P.iSearchRange)
    S = -1;
  P.iNumOfQmatrix = 2;
  P.iNonIntraYQmatrix = P.iNonIntraCQmatrix = 0;
  P.iGopN = 15;
  P.iGopM = 3;
  P.iAspectRatio = Mpeg1 ? 12 : 2;
  P.iFrameRateCode = 4;
  P.iBitRate = BitRate;
  P.iVbvBufferSize = Mpeg1 ? 327680 : 1835008;
  // Start three quarters full.
  P.iStartVbvDelay = int32_t(0.75 * P.iVbvBufferSize / BitRate * 90000);
  P.iTargetVbvDelay = 0;
  P.iOptions = MVENC_OPT_NO_SCENE_CHANGE;
  P.iThumbnailSize = (80 << 8) | 60;
  return P;
}

namespace {
struct Capture {
  EncodeResult *Result;
};
}  // namespace

// Runs inside an encode call and copies the picture out without its stride padding. The key is the
// display index, because pictures arrive in coding order.
static void onCoded(void *User, Gv &G, const mvenc::PicParam &P) {
  auto *C = static_cast<Capture *>(User);
  Picture Pic;
  Pic.Width = G.Width;
  Pic.Height = G.Height;
  Pic.Data.resize(size_t(G.Width) * G.Height * 3 / 2);
  const uint8_t *Frame = G.LFrmIndex[P[mvenc::kPwRecon]];
  uint8_t *O = Pic.Data.data();
  for (int R = 0; R < G.Height; ++R, O += G.Width)
    std::memcpy(O, Frame + R * G.LumaStride, size_t(G.Width));
  // Chroma follows the luma rows directly, Cb then Cr. O simply runs on from the luma, which fills
  // Data exactly when the chroma planes are half size both ways.
  const uint8_t *Cb = Frame + G.LumaStride * G.Height;
  for (int Plane = 0; Plane < 2; ++Plane) {
    const uint8_t *Src = Cb + Plane * G.ChromaStride * G.ChromaHeight;
    for (int R = 0; R < G.ChromaHeight; ++R, O += G.ChromaWidth)
      std::memcpy(O, Src + R * G.ChromaStride, size_t(G.ChromaWidth));
  }
  C->Result->Reconstruction[P[mvenc::kPwDisplay]] = std::move(Pic);
}

// P must be the structure the set-parameter call has been given, since the strides come from it.
// Source rows are packed; slot rows are stride apart.
static void fillSlot(MvencFrameSlot &Slot, const Picture &Src, const MvencParam &P) {
  const int W = P.iWidth, H = P.iHeight;
  uint8_t *Dst = Slot.pucFrame;
  for (int R = 0; R < H; ++R)
    std::memcpy(Dst + R * P.iLumaStride, Src.Data.data() + R * W, size_t(W));
  uint8_t *Cb = Dst + P.iLumaStride * H;
  for (int Plane = 0; Plane < 2; ++Plane) {
    uint8_t *D = Cb + Plane * P.iChromaStride * P.iChromaHeight;
    const uint8_t *S = Src.Data.data() + W * H + Plane * (W / 2) * (H / 2);
    for (int R = 0; R < H / 2; ++R)
      std::memcpy(D + R * P.iChromaStride, S + R * (W / 2), size_t(W / 2));
  }
  Slot.iFilled = 1;
}

// A negative CutAt disables the cut; with CutAt 9, frames 0 to 8 are plain and 9 onwards inverted.
// Only luma changes. The added term runs 0, 7, 14, 21, 5 over the first samples, and pattern
// values of 20 to 231 become at most 253, so the byte does not wrap.
Picture sourceFrame(int Width, int Height, int N, int Speed, int CutAt) {
  Picture P = movingPattern(Width, Height, N, Speed);
  if (CutAt >= 0 && N >= CutAt)
    for (size_t I = 0; I < size_t(Width) * Height; ++I)
      P.Data[I] = uint8_t(251 - P.Data[I] + (I * 7919) % 23);
  return P;
}

static EncodeResult encodeImpl(const MvencParam &Param, int Count, int CodePath, int Speed, bool CaptureRecon,
                               int CutAt, const RepeatPlan &Plan);

EncodeResult encode(const MvencParam &Param, int Count, int CodePath, int Speed, bool CaptureRecon, int CutAt) {
  return encodeImpl(Param, Count, CodePath, Speed, CaptureRecon, CutAt, RepeatPlan{});
}

// Fixed at code path 0, speed 2, no cut and capture on, so the plan is the only thing that varies
// besides the parameters.
EncodeResult encodeWithRepeats(const MvencParam &Param, int Count, const RepeatPlan &Plan) {
  return encodeImpl(Param, Count, 0, 2, true, -1, Plan);
}

static EncodeResult encodeImpl(const MvencParam &Param, int Count, int CodePath, int Speed, bool CaptureRecon,
                               int CutAt, const RepeatPlan &Plan) {
  EncodeResult Result;
  Capture Cap{&Result};
  HMVENC H = nullptr;
  // A failed initialisation returns SetParamResult 0 with an empty Stream, so callers must check
  // the stream as well as the result code.
  if (iInitCorvaneMpegEncoderQvxo(CodePath, &H) != 0)
    return Result;
  // Work on a copy: the call takes a pointer, and the ring, buffer sizes and picture info are read
  // back from P below.
  MvencParam P = Param;
  Result.SetParamResult = iSetParamCorvaneMpegEncoderQvxo(&P, H);
  if (Result.SetParamResult & MVENC_SEVERITY_ERROR) {
    iFinalizeCorvaneMpegEncoderQvxo(H);
    iExitCorvaneMpegEncoderQvxo(&H);
    return Result;
  }
  // The hook goes in before the first frame so that no picture is missed. Cap and Result are
  // locals, so both outlive the encode calls that use them.
  if (CaptureRecon) {
    H->ReconstructAll = true;
    H->CodedHook = onCoded;
    H->CodedHookUser = &Cap;
  }
  Result.RingSize = P.iNumOfFrames;
  std::vector<uint8_t> Out(size_t(P.iOutBufferSize) + 64);
  std::vector<uint8_t> Thumbs(size_t(P.iNumOfFrames) * 14400);
  std::vector<uint8_t> Captions(size_t(P.iNumOfFrames) * 6);
  for (int N = 0; N < Count; ++N) {
    // Slots are reused in turn: with a ring of 5, frame 7 goes into slot 2. Every per-frame field
    // set below must therefore be written again each time.
    MvencFrameSlot &Slot = *P.pprFrameRing[N % P.iNumOfFrames];
    fillSlot(Slot, sourceFrame(P.iWidth, P.iHeight, N, Speed, CutAt), P);
    Slot.iFrameNo = N;
    // Testing Every first avoids a modulus by zero. With Every 5, frames 1, 6, 11 get a copy after
    // them and 3, 8, 13 one before.
    Slot.iCopiesAfter = Plan.Every && N % Plan.Every == 1 ? 1 : 0;
    Slot.iCopiesBefore = Plan.Every && N % Plan.Every == 3 ? 1 : 0;
    if (Plan.Captions) {
      // Each slot has its own 6 bytes, so a caption lives as long as its slot's frame. Values wrap
      // at 256: frame 42 carries 252 to 255, then 0 and 1.
      uint8_t *Cc = Captions.data() + 6 * (N % P.iNumOfFrames);
      for (int I = 0; I < 6; ++I)
        Cc[I] = uint8_t(N * 6 + I);
      Slot.pucCcData = Cc;
    }
    iSetThumbnailBufferQvxo(Thumbs.data(), H);
    int32_t Bytes = 0;
    // The final frame goes through the last-encode call instead of the normal one, not in addition
    // to it.
    bool Last = N == Count - 1;
    uint32_t R = Last ? iLastEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, H)
                      : iEncodeCorvaneMpegEncoderQvxo(Out.data(), N, &Bytes, H);
    // Recorded before the error check, so a failing call's code is the last entry in Results.
    Result.Results.push_back(R);
    Result.Stream.insert(Result.Stream.end(), Out.begin(), Out.begin() + Bytes);
    for (int I = 0; I < P.prPictureInfo->iNumOfPictures; ++I)
      Result.Entries.push_back(P.prPictureInfo->prEntries[I]);
    if (R & MVENC_SEVERITY_ERROR)
      break;
  }
  // Must be read before the exit call, which takes the handle away.
  Result.Underflows = H->Rc.Underflows;
  iFinalizeCorvaneMpegEncoderQvxo(H);
  iExitCorvaneMpegEncoderQvxo(&H);
  return Result;
}

// mkdtemp rewrites the X's in place, hence the writable, null-terminated copy. If it fails, Path_
// stays empty and the destructor removes nothing.
TempDir::TempDir() {
  std::string Template = std::string(TAVISK_TEST_DIR) + "/mvenc-XXXXXX";
  std::vector<char> Buf(Template.begin(), Template.end());
  Buf.push_back(0);
  std::filesystem::create_directories(TAVISK_TEST_DIR);
  if (mkdtemp(Buf.data()))
    Path_ = Buf.data();
}

TempDir::~TempDir() {
  std::error_code Ec;
  if (!Path_.empty())
    std::filesystem::remove_all(Path_, Ec);
}

bool haveTool(const char *Name) {
  return run(std::string("command -v ") + Name + " >/dev/null 2>&1") == 0;
}

bool writeFile(const std::string &Path, const std::vector<uint8_t> &Bytes) {
  std::ofstream F(Path, std::ios::binary);
  F.write(reinterpret_cast<const char *>(Bytes.data()), std::streamsize(Bytes.size()));
  return bool(F);
}

// A file that cannot be opened reads as empty, which the decoders' callers see as no pictures.
std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {});
}

// Gives -1 when the shell could not be started or was ended by a signal, so 0 means a normal,
// successful exit.
int run(const std::string &Command) {
  int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// A trailing partial picture is dropped. At 352x240 each picture takes 126720 bytes.
static std::vector<Picture> splitRaw(const std::vector<uint8_t> &Raw, int W, int H) {
  std::vector<Picture> Out;
  size_t Size = size_t(W) * H * 3 / 2;
  for (size_t O = 0; O + Size <= Raw.size(); O += Size) {
    Picture P;
    P.Width = W;
    P.Height = H;
    P.Data.assign(Raw.begin() + long(O), Raw.begin() + long(O + Size));
    Out.push_back(std::move(P));
  }
  return Out;
}

std::vector<Picture> decodeWithFfmpeg(const std::string &File, int W, int H) {
  std::string Out = File + ".ffmpeg.yuv";
  if (run("ffmpeg -nostdin -v error -y -i '" + File + "' -vsync passthrough -f rawvideo -pix_fmt yuv420p '" + Out + "'") != 0)
    return {};
  return splitRaw(readFile(Out), W, H);
}

// mpeg2dec writes each picture as a PGM: the Y rows, then rows of Cb and Cr
// side by side.
std::vector<Picture> decodeWithMpeg2dec(const std::string &File, int W, int H) {
  std::string Out = File + ".mpeg2dec.pgm";
  if (run("mpeg2dec -c -o pgmpipe '" + File + "' > '" + Out + "' 2>/dev/null") != 0)
    return {};
  std::vector<uint8_t> Raw = readFile(Out);
  std::vector<Picture> Pictures;
  size_t Pos = 0;
  while (Pos < Raw.size()) {
    int Fields = 0;
    size_t Header = Pos;
    // Skips the four header fields (magic, width, height, maximum value) without using them; the
    // caller's W and H set the picture size.
    while (Header < Raw.size() && Fields < 4) {
      while (Header < Raw.size() && std::isspace(Raw[Header]))
        ++Header;
      while (Header < Raw.size() && !std::isspace(Raw[Header]))
        ++Header;
      ++Fields;
    }
    ++Header;  // the single white space after the maximum value
    size_t Size = size_t(W) * H * 3 / 2;
    if (Header + Size > Raw.size())
      break;
    Picture P;
    P.Width = W;
    P.Height = H;
    P.Data.resize(Size);
    const uint8_t *Src = Raw.data() + Header;
    std::memcpy(P.Data.data(), Src, size_t(W) * H);
    for (int R = 0; R < H / 2; ++R) {
      // Each chroma row is W bytes: the left half goes to Cb, the right half to Cr.
      const uint8_t *Row = Src + size_t(W) * H + size_t(R) * W;
      std::memcpy(P.Data.data() + W * H + R * (W / 2), Row, size_t(W / 2));
      std::memcpy(P.Data.data() + W * H + (W / 2) * (H / 2) + R * (W / 2), Row + W / 2, size_t(W / 2));
    }
    Pictures.push_back(std::move(P));
    Pos = Header + Size;
  }
  return Pictures;
}

std::string pictureTypesWithFfprobe(const std::string &File) {
  std::string Out = File + ".types";
  run("ffprobe -v error -show_frames -show_entries frame=pict_type -of csv=p=0 '" + File + "' > '" + Out + "'");
  std::string Types;
  bool LineStart = true;
  for (uint8_t C : readFile(Out)) {
    // Only the first character of a line counts, so trailing separators or text add nothing.
    if (LineStart && (C == 'I' || C == 'P' || C == 'B'))
      Types += char(C);
    LineStart = C == '\n';
  }
  return Types;
}

// Entries come in coding order: display indexes 0, 3, 1, 2 with types 1, 2, 3, 3 give "IBBP". A
// position no entry claims stays '?'.
std::string displayTypes(const std::vector<MvencPictureEntry> &Entries) {
  std::string Types(Entries.size(), '?');
  for (const MvencPictureEntry &E : Entries)
    if (E.iDisplayIndex >= 0 && size_t(E.iDisplayIndex) < Types.size())
      Types[size_t(E.iDisplayIndex)] = " IPB"[E.iPictureType & 3];
  return Types;
}

// Compares luma only, over A's size, so B must be at least as large. Identical pictures give 99
// instead of a division by zero; a difference of 1 everywhere gives about 48.1 dB.
double psnr(const Picture &A, const Picture &B) {
  size_t N = size_t(A.Width) * A.Height;
  double Sum = 0;
  for (size_t I = 0; I < N; ++I) {
    double D = double(A.Data[I]) - double(B.Data[I]);
    Sum += D * D;
  }
  if (Sum == 0)
    return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(N) / Sum);
}

}  // namespace mvenc_test
