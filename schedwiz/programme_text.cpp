/*
 * Parses a programme information text: "key: value" lines, then a blank line, then free text for
 * the memo. Numbers and times are first reduced to plain digits and colons, so Japanese date signs
 * and English month names share one path. Required keys, times and length are judged only after
 * the last line, so start, end and date may come in any order. ParseProgrammeText wraps the parser
 * with a limit of 720 minutes and turns its fault into a result code.
 */
#include "schedwiz/programme_text.h"

#include "schedwiz/channel_list.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace schedwiz {

namespace {

// Code is the case number in ParseProgramme's switch, and several spellings may share one. 0 must
// stay unused here, since KeyCode returns it for an unknown key.
struct KeyRow {
  const char *Key;
  int Code;
};

// The first matching row wins.
constexpr std::array<KeyRow, 20> Keys{{
    {"Content-type", 1},     {"version", 2},   {"country", 3},   {"region", 4},
    {"station", 5},          {"year", 6},      {"month", 7},     {"date", 8},
    {"start", 9},            {"end", 10},      {"program-title", 11}, {"title", 11},
    {"performer", 12},       {"performar", 12}, {"memo", 13},    {"program-subtitle", 14},
    {"providers", 15},       {"channel", 16},  {"broadcast-type", 17}, {"Error", -1},
}};

constexpr const char *ContentTypes[] = {"text/tv-program-info", "application/tv-program-info",
                                        "text/x-tv-program-info", "application/x-tv-program-info"};

constexpr const char *MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool equalNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

// The result points into the caller's text and lives no longer than that. A value of blanks alone
// gives an empty view.
std::string_view trim(std::string_view S) {
  const char *Blank = " \t\r\v\f";
  const size_t First = S.find_first_not_of(Blank);
  if (First == std::string_view::npos)
    return {};
  const size_t Last = S.find_last_not_of(Blank);
  return S.substr(First, Last - First + 1);
}

// Builds the result anew rather than replacing in place, which keeps the
// copying plain for the compiler as well.
void replaceAll(std::string &S, std::string_view From, std::string_view To) {
  if (S.find(From) == std::string::npos)
    return;
  std::string Out;
  Out.reserve(S.size());
  // Done marks the end of the last match in the source, so inserted text is never searched again
  // and a replacement cannot set off another.
  size_t Done = 0;
  for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, Done)) {
    Out.append(S, Done, At - Done);
    Out.append(To);
    Done = At + From.size();
  }
  Out.append(S, Done, std::string::npos);
  S = std::move(Out);
}

// The replacements every number and time goes through.
std::string dateWordsReplaced(std::string_view Value, bool Japan) {
  std::string S(Value);
  // The minute sign is dropped and the hour sign becomes a colon, so "19時30分" turns into "19:30",
  // the form ToTime splits.
  if (Japan) {
    for (const char *Word : {"年", "月", "日", "分"})
      replaceAll(S, Word, "");
    replaceAll(S, "時", ":");
    replaceAll(S, "：", ":");
    S = asciiFromFullWidth(S);
  }
  for (int M = 0; M < 12; ++M)
    replaceAll(S, MonthNames[M], std::to_string(M + 1));
  return S;
}

// Leading decimal digits; a run longer than any date part is cut, so no
// file can overflow it.
int leadingNumber(std::string_view S) {
  // Text that does not begin with a digit gives 0. For a year, month or day, ParseProgramme's
  // range check then refuses it.
  int Value = 0;
  for (size_t I = 0; I < S.size() && I < 9 && std::isdigit(static_cast<unsigned char>(S[I])); ++I)
    Value = Value * 10 + (S[I] - '0');
  return Value;
}

std::string normalisedLineEnds(std::string_view Text) {
  std::string S(Text);
  // The longer ending must go first. Replacing "\r\n" first would leave a stray "\r" on what
  // should be an empty line, and the blank line that opens the body would be missed.
  replaceAll(S, "\r\r\n", "\n");
  replaceAll(S, "\r\n", "\n");
  return S;
}

} // namespace

// Limit counts bytes, and the result may be shorter to keep a character whole. With a limit of 4,
// "ab" followed by a three-byte character is cut back to "ab".
std::string cutUtf8(std::string_view Text, size_t Limit) {
  if (Text.size() <= Limit)
    return std::string(Text);
  size_t End = Limit;
  // Back off continuation bytes so the cut falls between characters.
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80)
    --End;
  return std::string(Text.substr(0, End));
}

int KeyCode(std::string_view Key) {
  for (const KeyRow &Row : Keys)
    if (equalNoCase(Key, Row.Key))
      return Row.Code;
  return 0;
}

int ToNumber(std::string_view Value, bool Japan) { return leadingNumber(dateWordsReplaced(Value, Japan)); }

// Hour and Minute are written only on success. Without a colon the value is refused.
bool ToTime(std::string_view Value, bool Japan, int &Hour, int &Minute) {
  const std::string S = dateWordsReplaced(Value, Japan);
  const size_t Colon = S.find(':');
  if (Colon == std::string::npos)
    return false;
  const int H = leadingNumber(std::string_view(S).substr(0, Colon));
  const int M = leadingNumber(std::string_view(S).substr(Colon + 1));
  // Hours up to 29 are let through, so a broadcast past midnight can be written as 25:30 on the
  // evening's date.
  if (H >= 30 || M >= 60)
    return false;
  Hour = H;
  Minute = M;
  return true;
}

int ParseProgrammeText(std::string_view Text, bool Japan, const WizTime &Today, ProgrammeInfo &Out) {
  switch (ParseProgramme(Text, ProgrammeRules{Japan, 720}, Today, Out)) {
  case ProgrammeFault::None: return ProgrammeValid;
  case ProgrammeFault::MissingKey: return ProgrammeNotInfo;
  case ProgrammeFault::BadTime: return ProgrammeBadTime;
  case ProgrammeFault::BadLength: return ProgrammeBadLength;
  case ProgrammeFault::ReportsError: return ProgrammeReportsError;
  }
  return ProgrammeNotInfo;
}

// Gathers fields line by line, then checks them in a fixed order: required keys, times, date,
// length. Out is reset at the start and filled along the way, so after a fault it may hold part of
// a programme and should be used only with None.
ProgrammeFault ParseProgramme(std::string_view Raw, const ProgrammeRules &Rules, const WizTime &Today,
                              ProgrammeInfo &Out) {
  const bool Japan = Rules.Japan;
  Out = ProgrammeInfo{};
  const WizTime TodayDate = normalised(Today);
  // Today's date stands in for each part the file does not give, so a file with only a day falls
  // in the current month and year.
  int Year = TodayDate.Year, Month = TodayDate.Month, Day = TodayDate.Day;
  bool HaveVersion = false, HaveStation = false, HaveStart = false, HaveEnd = false;
  std::string StartText, EndText, BroadcastType;
  int Channel = 0;
  bool HaveChannel = false, HaveBroadcastType = false;

  std::string Text = normalisedLineEnds(Raw.substr(0, std::min(Raw.size(), ProgrammeFileLimit)));
  if (Japan)
    Text = asciiFromFullWidth(Text);
  // The added line end lets the loop handle a last line that has none.
  Text += '\n';

  bool SeenLine = false, InBody = false;
  size_t From = 0;
  for (size_t Lf = Text.find('\n'); Lf != std::string::npos; From = Lf + 1, Lf = Text.find('\n', From)) {
    const std::string_view Line(Text.data() + From, Lf - From);
    // Blank lines before the first text are skipped; the first one after it opens the body. Blank
    // lines within the body are not carried into the memo.
    if (Line.empty()) {
      if (SeenLine)
        InBody = true;
      continue;
    }
    SeenLine = true;
    if (InBody) {
      Out.Memo += std::string(Line) + "\r\n";
      continue;
    }
    // Only the first colon separates key and value, so "start: 21:00" keeps the colon ToTime
    // needs.
    const size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos)
      continue;
    const std::string_view Key = trim(Line.substr(0, Colon));
    const std::string_view Value = trim(Line.substr(Colon + 1));
    switch (KeyCode(Key)) {
    case 1: {
      // Parameters after a semicolon are ignored. An unknown type merely leaves the flag false and
      // does not stop the parse.
      const std::string_view Type = Value.substr(0, Value.find(';'));
      Out.ContentTypeRecognised = false;
      for (const char *Known : ContentTypes)
        if (equalNoCase(Type, Known))
          Out.ContentTypeRecognised = true;
      break;
    }
    case 2:
      // Any other version leaves HaveVersion as it was, so a file with no accepted version line
      // ends as MissingKey.
      if (Value == "1" || Value == "2") {
        Out.Version = uint16_t(Value[0] - '0');
        HaveVersion = true;
      }
      break;
    case 5:
      Out.Station = cutUtf8(Value, ProgrammeFieldLimit);
      HaveStation = true;
      break;
    case 6: Year = ToNumber(Value, Japan); break;
    case 7: Month = ToNumber(Value, Japan); break;
    case 8: Day = ToNumber(Value, Japan); break;
    case 9:
      StartText = cutUtf8(Value, 64);
      HaveStart = true;
      break;
    case 10:
      EndText = cutUtf8(Value, 64);
      HaveEnd = true;
      break;
    case 11: Out.Title = cutUtf8(Value, ProgrammeFieldLimit); break;
    case 12:
    case 13: Out.Memo += std::string(Value) + "\r\n"; break;
    // The subtitle joins the title read so far, and the limit applies to both together.
    case 14: Out.Title = cutUtf8(Out.Title + " " + std::string(Value), ProgrammeFieldLimit); break;
    case 16:
      Channel = ToNumber(Value, Japan);
      Out.ChannelKey = Channel;
      HaveChannel = true;
      break;
    case 17:
      BroadcastType = cutUtf8(Value, ProgrammeFieldLimit);
      HaveBroadcastType = true;
      break;
    // The parse stops at once, so this fault is reported even when required keys are missing too.
    case -1: return ProgrammeFault::ReportsError;
    default: break; // country, region, providers and unknown keys
    }
  }

  if (!HaveVersion || !HaveStation || !HaveStart || !HaveEnd)
    return ProgrammeFault::MissingKey;
  int StartHour = 0, StartMinute = 0, EndHour = 0, EndMinute = 0;
  if (!ToTime(StartText, Japan, StartHour, StartMinute) || !ToTime(EndText, Japan, EndHour, EndMinute))
    return ProgrammeFault::BadTime;
  // A date part no calendar has cannot be a programme's date.
  if (Year < 1900 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > 31)
    return ProgrammeFault::BadTime;
  Out.Start = WizTime{Year, Month, Day, StartHour, StartMinute, 0};
  WizTime End{Year, Month, Day, EndHour, EndMinute, 0};
  int64_t Length = civilSeconds(End) - civilSeconds(Out.Start);
  // An end before the start means the next day: 23:00 to 1:30 gives -21:30, and a day more makes
  // it 2:30. Written as 25:30, the end is already later and nothing is added.
  if (Length < 0) {
    End = fromCivil(civilSeconds(End) + SecondsPerDay);
    Length += SecondsPerDay;
  }
  // Equal start and end give a length of 0 and are refused, not taken as a full day.
  if (Length < 60 || Length > int64_t(Rules.MaxMinutes) * 60)
    return ProgrammeFault::BadLength;
  Out.End = End;
  Out.LengthSeconds = int32_t(Length);
  Out.Memo += "\r\n" + Out.Title + "\r\n";
  // For version 1 the file's channel and broadcast-type lines have no say in these two fields;
  // ChannelKey still keeps the number read.
  if (Out.Version == 1) {
    Out.BroadcastType = "antenna";
    Out.ChannelNumber = 0;
  } else {
    if (HaveBroadcastType)
      Out.BroadcastType = BroadcastType;
    if (HaveChannel)
      Out.ChannelNumber = uint16_t(Channel);
  }
  return ProgrammeFault::None;
}

} // namespace schedwiz
