// Test helpers: a synthetic moving picture, an encode loop over the exports
// with the encoder's own reconstruction captured, temporary folders and the
// outside decoders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/mvenc/mvenc.h"

namespace mvenc_test {

// A planar 4:2:0 picture without padding.
struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Data;  // Y, then Cb, then Cr
  size_t size() const { return Data.size(); }
};

// Frame n of a moving test pattern: gradients, a moving box, fine texture.
Picture movingPattern(int Width, int Height, int N, int Speed = 2);

// Defaults for an MPEG-1 or MPEG-2 stream of the given size.
MvencParam baseParam(int Width, int Height, bool Mpeg1, int BitRate);

struct EncodeResult {
  uint32_t SetParamResult = 0;
  std::vector<uint8_t> Stream;
  std::vector<MvencPictureEntry> Entries;  // coding order
  std::map<int, Picture> Reconstruction;   // by display index
  std::vector<uint32_t> Results;           // one per encode call
  int32_t RingSize = 0;
  int32_t Underflows = 0;
  int64_t MinVbvFullness = INT64_MAX;      // after each picture, before refill
};

// Encodes Count frames of Source(n) with the exports; CodePath is given to
// the initialisation. Reconstructs every picture for comparison.
EncodeResult encode(const MvencParam &Param, int Count, int CodePath, int Speed = 2, bool Capture = true,
                    int CutAt = -1);

// Frames whose number is 1 mod Every get one copy after them, those 3 mod
// Every one copy before them; with captions every frame carries 6 bytes.
struct RepeatPlan {
  int Every = 0;
  bool Captions = false;
};
EncodeResult encodeWithRepeats(const MvencParam &Param, int Count, const RepeatPlan &Plan);

// The picture fed as frame N: the moving pattern, inverted from CutAt on.
Picture sourceFrame(int Width, int Height, int N, int Speed, int CutAt);

// A fresh folder under the build's test folder, removed at destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return Path_; }

private:
  std::string Path_;
};

bool haveTool(const char *Name);
bool writeFile(const std::string &Path, const std::vector<uint8_t> &Bytes);
std::vector<uint8_t> readFile(const std::string &Path);
// Runs a shell command; returns its exit status.
int run(const std::string &Command);

// Decoded pictures in display order.
std::vector<Picture> decodeWithFfmpeg(const std::string &File, int Width, int Height);
std::vector<Picture> decodeWithMpeg2dec(const std::string &File, int Width, int Height);
// Picture types in display order from the encoder's entries.
std::string displayTypes(const std::vector<MvencPictureEntry> &Entries);

// Picture types in display order as ffprobe reports them ("I", "P", "B").
std::string pictureTypesWithFfprobe(const std::string &File);

double psnr(const Picture &A, const Picture &B);

}  // namespace mvenc_test
