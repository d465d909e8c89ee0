// Converts one program stream with the transcoder library, exactly as its
// callers drive it, and writes the VideoCD-type stream; compare.sh times it.
//   recoder_bench SOURCE [OUTPUT]
#include <chrono>
#include <cstdio>

#include "recoder/pipeline/tests/transcode_driver.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCE [OUTPUT]\n", argv[0]);
    return 2;
  }
  const auto Start = std::chrono::steady_clock::now();
  const recoder_testing::TranscodeRun Run = recoder_testing::transcodeFile(argv[1]);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Run.Failure) {
    std::fprintf(stderr, "conversion failed with %d (%s)\n", Run.Failure, Run.Stage);
    return 1;
  }
  if (argc > 2) {
    std::FILE *F = std::fopen(argv[2], "wb");
    if (!F || std::fwrite(Run.Output.data(), 1, Run.Output.size(), F) != Run.Output.size())
      return 1;
    std::fclose(F);
  }
  std::printf("%zu bytes in %.3f s wall\n", Run.Output.size(), Seconds);
  return 0;
}
