/*
 * Runs shell commands, keeps their files in a temporary directory and turns streams and raw video
 * into byte vectors that tests can compare. A test usually encodes with run, loads the results
 * with readFile, cuts the reference with splitPlanar, decodes the stream with decodeStream and
 * scores the pairs with psnr. Failures mostly come back as empty results or a zero score, so
 * callers must check sizes.
 */
#include "recoder/decoder/tests/peer_util.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mvdec::testing {

bool haveTool(const char *Name) {
  return run(std::string("command -v ") + Name + " > /dev/null 2>&1");
}

TempDir::TempDir() {
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
  // closing zero. If it fails, Dir stays empty and the destructor removes nothing.
  std::string Pattern = (std::filesystem::temp_directory_path() / "mvdecode-XXXXXX").string();
  std::vector<char> Buf(Pattern.begin(), Pattern.end());
  Buf.push_back(0);
  if (char *P = mkdtemp(Buf.data()))
    Dir = P;
}

TempDir::~TempDir() {
  std::error_code Ignored;
  if (!Dir.empty())
    std::filesystem::remove_all(Dir, Ignored);
}

bool run(const std::string &Command) { return std::system(Command.c_str()) == 0; }

std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::vector<DecodedPicture> decodeStream(std::vector<uint8_t> Stream, const DecodeOptions &Options) {
  static const uint8_t SequenceEnd[4] = {0, 0, 1, 0xB7};
  // The end code goes onto the by-value copy, not the caller's stream. Cur and End are taken
  // afterwards because the insertion may move the bytes.
  Stream.insert(Stream.end(), SequenceEnd, SequenceEnd + 4);
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  std::vector<DecodedPicture> Out;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0)
    return Out;
  std::vector<uint8_t> Buffer(4096 * 2304 * 2);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = Options.Mask;
  Desc.outputFormat = Options.Format;
  Desc.outputPitch = Options.Pitch;
  Desc.outputBuffer = Buffer.data();
  Desc.progscan = Options.Progscan;
  if (Options.PostProcessing) {
    Desc.MPEGpostSwitch = Desc.MPEGpostSwitch2 = 1;
    Desc.HorizontalDeblock = Desc.VerticalDeblock = Desc.TemporalIIR = 1;
    Desc.DBmode = 2;
    Desc.MediumDiv = 40;
    Desc.CorrThr = 6;
    Desc.IIRMode = 3;
  }
  int Calls = 0;
  for (;;) {
    Desc.noOutput = Calls++ < Options.NoOutputFirst;
    int R = Mpeg3DecAFrame(D, &Desc);
    // The picture is stored before R is tested, so one delivered by the final call is kept. The
    // bytes are copied because the next call reuses Buffer.
    if (!Desc.skipped && !Desc.noOutput) {
      DecodedPicture P;
      P.Width = Desc.width;
      P.Height = Desc.height;
      P.Type = Desc.pictureType;
      size_t Size = Options.Format == DOC_PLANAR ? size_t(P.Width) * P.Height * 3 / 2
                    : Options.Format >= DOC_PLANAR_HALF ? size_t(P.Width) * 2 * P.Height
                                                        : size_t(Options.Pitch) * P.Height;
      P.Bytes.assign(Buffer.begin(), Buffer.begin() + ptrdiff_t(Size));
      Out.push_back(std::move(P));
    }
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  return Out;
}

std::vector<std::vector<uint8_t>> splitPlanar(const std::vector<uint8_t> &Raw, int Width, int Height) {
  size_t Size = size_t(Width) * Height * 3 / 2;
  std::vector<std::vector<uint8_t>> Pictures;
  for (size_t Off = 0; Off + Size <= Raw.size(); Off += Size)
    Pictures.emplace_back(Raw.begin() + ptrdiff_t(Off), Raw.begin() + ptrdiff_t(Off + Size));
  return Pictures;
}

// Sizes that differ give 0, which fails a minimum; identical pictures give 99, as the formula
// would divide by zero. If each byte is off by one, the result is about 48.1 dB.
double psnr(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  if (A.size() != B.size() || A.empty())
    return 0;
  double Se = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    double D = double(A[I]) - double(B[I]);
    Se += D * D;
  }
  if (Se == 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 * double(A.size()) / Se);
}

}  // namespace mvdec::testing
