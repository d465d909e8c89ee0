// Runs a libFuzzer entry point once over every file of a corpus folder, so
// the ordinary build replays the corpus without the fuzzing engine. Only a
// crash or a sanitizer report fails it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

int main(int argc, char **argv) {
  size_t Count = 0;
  for (int I = 1; I < argc; ++I) {
    std::filesystem::path Root(argv[I]);
    if (!std::filesystem::exists(Root))
      continue;
    for (const auto &Entry : std::filesystem::recursive_directory_iterator(Root)) {
      if (!Entry.is_regular_file())
        continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
      ++Count;
    }
  }
  std::printf("replayed %zu inputs\n", Count);
  return 0;
}
