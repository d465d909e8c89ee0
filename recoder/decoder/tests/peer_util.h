// Helpers of the peer tests: a temporary folder, ffmpeg runs, decoding a
// stream with our decoder into planar pictures, and PSNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"

namespace mvdec::testing {

bool haveTool(const char *Name);

// A folder made with mkdtemp, removed with its content on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  std::string path(const std::string &Name) const { return Dir + "/" + Name; }

private:
  std::string Dir;
};

// Runs a shell command; answers whether it exited with 0.
bool run(const std::string &Command);
std::vector<uint8_t> readFile(const std::string &Path);

struct DecodedPicture {
  int Width = 0, Height = 0, Type = 0;
  std::vector<uint8_t> Bytes;  // as the output format lays them out
};

struct DecodeOptions {
  int32_t Format = DOC_PLANAR;
  int32_t Pitch = 0;           // 0: packed rows (planar), or 2 x width for YUY2
  int32_t Mask = 7;
  int32_t Progscan = 0;
  int NoOutputFirst = 0;       // pictures decoded with noOutput before output starts
  bool PostProcessing = false; // deblocking (medium) and temporal filter on
};

// Decodes a whole elementary stream (a sequence end code is appended, as a
// demultiplexer closes a stream) and returns the pictures in output order.
std::vector<DecodedPicture> decodeStream(std::vector<uint8_t> Stream, const DecodeOptions &Options = {});

// Splits a raw planar 4:2:0 file into pictures.
std::vector<std::vector<uint8_t>> splitPlanar(const std::vector<uint8_t> &Raw, int Width, int Height);

double psnr(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B);

}  // namespace mvdec::testing
