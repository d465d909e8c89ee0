// The programme information file's parser on arbitrary bytes, in both
// settings: every result is one of the five, and a valid one is a window of
// 1 to 720 minutes whose texts stay within their limits.
#include "schedwiz/programme_file.h"
#include "schedwiz/programme_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::string Bytes(reinterpret_cast<const char *>(Data), Size);
  const schedwiz::WizTime Today{2001, 1, 5, 12, 0, 0};
  for (bool Japan : {false, true}) {
    schedwiz::ProgrammeInfo Info;
    const std::string Text = schedwiz::ProgrammeTextAsUtf8(Bytes, Japan);
    const int Result = schedwiz::ParseProgrammeText(Text, Japan, Today, Info);
    if (Result < -4 || Result > 0)
      std::abort();
    if (Result != 0)
      continue;
    if (Info.LengthSeconds < 60 || Info.LengthSeconds > 720 * 60)
      std::abort();
    if (Info.Title.size() > schedwiz::ProgrammeFieldLimit || Info.Station.size() > schedwiz::ProgrammeFieldLimit)
      std::abort();
  }
  return 0;
}
