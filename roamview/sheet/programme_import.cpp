#include "roamview/sheet/programme_import.h"

#include "schedwiz/programme_file.h"
#include "schedwiz/programme_text.h"

#include <cstdio>
#include <limits>

namespace roamview::sheet {

namespace {

int playerResult(schedwiz::ProgrammeFault Fault) {
  using schedwiz::ProgrammeFault;
  switch (Fault) {
  case ProgrammeFault::None: return ProgramInfoOk;
  case ProgrammeFault::MissingKey: return ProgramInfoMissingKey;
  case ProgrammeFault::BadTime: return ProgramInfoBadTime;
  case ProgrammeFault::BadLength: return ProgramInfoBadLength;
  case ProgrammeFault::ReportsError: return ProgramInfoReportsError;
  }
  return ProgramInfoMissingKey;
}

// The record keeps u32 seconds: a time before 1970 or after 2106 (a year
// of 9999 in a file) has no place in it.
bool recordSeconds(const schedwiz::WizTime &T, uint32_t &Out) {
  const int64_t Seconds = schedwiz::epochSecondsOf(T);
  if (Seconds < 0 || Seconds > int64_t(std::numeric_limits<uint32_t>::max()))
    return false;
  Out = uint32_t(Seconds);
  return true;
}

} // namespace

int ParseProgramInfo(std::string_view Text, LANGID Language, uint32_t RecMode, const schedwiz::WizTime &Today,
                     ReserveRecord &Record) {
  schedwiz::ProgrammeInfo Info;
  const schedwiz::ProgrammeRules Rules{true, ProgramInfoMaxMinutes};
  const int Result = playerResult(schedwiz::ParseProgramme(Text, Rules, Today, Info));
  if (Result != ProgramInfoOk)
    return Result;
  uint32_t Start = 0, Stop = 0;
  if (!recordSeconds(Info.Start, Start) || !recordSeconds(Info.End, Stop))
    return ProgramInfoBadTime;
  // Local time of a night with a clock change may make the span differ
  // from the file's by an hour; the record must still run forwards.
  if (Stop <= Start)
    return ProgramInfoBadLength;

  ReserveRecord Out = Record;
  Out.Start = Start;
  Out.Stop = Stop;
  Out.Mode = RecMode <= ModeLongPlay ? RecMode : ModeStandard;
  std::string Channel = "     ";
  if (Language == 0x0409 && Info.ChannelKey >= 0) {
    char Number[24];
    std::snprintf(Number, sizeof Number, "Ch%2d ", Info.ChannelKey);
    Channel = Number;
  }
  setField(Out.Channel, Channel + Info.Station);
  setField(Out.Name, Info.Title);
  setField(Out.Memo, Info.Memo);
  Record = Out;
  return ProgramInfoOk;
}

int ImportProgramInfo(const std::string &Path, LANGID Language, uint32_t RecMode, ReserveRecord &Record) {
  if (Path.empty())
    return ProgramInfoOk;
  std::string Bytes;
  if (!schedwiz::ReadProgrammeFile(Path, Bytes))
    return ProgramInfoUnreadable;
  const std::string Text = schedwiz::ProgrammeTextAsUtf8(Bytes, Language == 0x0411);
  return ParseProgramInfo(Text, Language, RecMode, schedwiz::normalised(schedwiz::localNow()), Record);
}

} // namespace roamview::sheet
