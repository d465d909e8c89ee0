// Writes the two streams of vdec_compare.sh's field-coding comparison: the
// same construction of pictures (flat intra blocks, predictions from both
// fields, skipped macroblocks, small residuals; see vdec/tests/field_stream.h)
// coded once as field pictures and once as frame pictures, 720 x 480.
//   vdec_field_streams FRAMES FIELDS.m2v FRAMES.m2v
#include <cstdio>
#include <cstdlib>

#include "vdec/tests/field_stream.h"

static bool write(const char *Path, const std::vector<uint8_t> &Bytes) {
  std::FILE *Out = std::fopen(Path, "wb");
  if (!Out)
    return false;
  const bool Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), Out) == Bytes.size();
  return std::fclose(Out) == 0 && Ok;
}

int main(int Argc, char **Argv) {
  if (Argc != 4) {
    std::fprintf(stderr, "usage: %s FRAMES FIELDS.m2v FRAMES.m2v\n", Argv[0]);
    return 2;
  }
  vdec::testing::FieldStreamOptions O;
  O.Width = 720;
  O.Height = 480;
  // A group I P B B P ... of at most 1000 frames (temporal references).
  const int Frames = std::atoi(Argv[1]);
  O.Frames = (Frames < 4 ? 4 : Frames > 1000 ? 1000 : Frames) / 3 * 3 + 1;
  O.Residual = true;
  O.FieldPictures = true;
  if (!write(Argv[2], vdec::testing::makeFieldStream(O)))
    return 1;
  O.FieldPictures = false;
  return write(Argv[3], vdec::testing::makeFieldStream(O)) ? 0 : 1;
}
