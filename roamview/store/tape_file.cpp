// Reading and writing the external tape file. Every field sits at a fixed
// offset of the record block; reading takes no length or offset from the
// file that is not first bounded by its field's width.
#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace roamview {
namespace {

// Turns a capsule record into the bytes of a tape file and back. FormatTapeFile builds the header
// block and then a record block that RecordWriter fills in; WriteTapeFile saves the result.
// ReadTapeFile checks the version before it fetches the record block, then hands both blocks to
// ParseTapeFile, which checks the version again and takes the fields through RecordReader. Both
// directions use the same Field table, so a changed entry moves the field for writing and reading
// alike.
const char *const HeaderLines = "# VAULTDBExtTape\r\n"
                                "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                                "# You CANNOT edit/remove/rename/move this file.\r\n"
                                "FileVersion: 02.00.00.990913\r\n";
// The leading CR LF ends the '#' fill before it, and the last CR LF falls on bytes 2,046 and 2,047
// because FormatTapeFile sizes the fill from this text's length.
const char *const ColumnLine =
    "\r\n# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:"
    "LastModifiedDate:MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:"
    "ReadOnly:Status:LastPlayed:Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword\r\n";

// Offsets and widths of the record block's fields; a ':' follows each.
struct Field {
  // Offset counts from the start of the record block, not of the file. The ':' sits at Offset +
  // Width, so the next field can start no earlier than one past it: {0, 4} has its ':' at 4 and
  // the next field starts at 5.
  int Offset, Width;
};
// No numeric field is wider than 11, and RecordReader::number depends on that to stay clear of
// overflow. A wider one would need that checked again.
constexpr Field FTapeID{0, 4}, FCreatorLen{5, 2}, FCreator{8, 64}, FType{73, 1}, FTapelibID{75, 3},
    FBestScene{79, 10}, FRecDate{90, 17}, FDeleteDate{108, 17}, FModified{126, 17}, FMovieSize{144, 11},
    FIndexSize{156, 11}, FLength{168, 9}, FNotPlayed{178, 1}, FQuality{180, 2}, FCaptionLen{183, 4},
    FCaption{188, 256}, FChannel{445, 4}, FReadOnly{450, 1}, FStatus{452, 1}, FLastPlayed{454, 10},
    FBookmark{465, 10}, FMarkvis{476, 8}, FDelete{485, 1}, FNameLen{487, 3}, FName{491, 256},
    FPlayCounter{748, 4}, FReadCounter{753, 4}, FLastPlayedDate{758, 17}, FPasswordLen{776, 2},
    FPassword{779, 16}, FMemoLen{1024, 4}, FMemo{1029, 4096};
// Four digits here end at 1,021 and CR LF takes 1,022 and 1,023, so the memo length starts exactly
// at 1,024.
constexpr int TapeIDAgain = 1018;

// How much of Text fits Width bytes without cutting a UTF-8 sequence.
size_t fitUtf8(std::string_view Text, size_t Width) {
  // Beyond this test Text is longer than Width, so Text[Width] exists and the loop below may look
  // at it.
  if (Text.size() <= Width)
    return Text.size();
  size_t Cut = Width;
  // Text[Cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) its character
  // began earlier, so the cut moves back to that character's lead byte. With 255 letters and a
  // three-byte character in a 256-byte field, byte 256 is a continuation and byte 255 the lead, so
  // 255 bytes are kept.
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
    --Cut;
  return Cut;
}

// Overwrites fields in place in a block that the caller owns and has already sized to
// TapeRecordSize. Each replacement is as long as what it replaces, so later offsets never shift.
// The block must outlive the writer.
class RecordWriter {
public:
  explicit RecordWriter(std::string &Block) : Block(Block) {}

  // A number zero-padded to the field; a number too wide keeps its last
  // digits so that no field runs into the next.
  void number(Field F, long long Value) {
    char Text[32];
    // The sign counts towards the width: -1 in an 8-wide field becomes "-0000001".
    int N = std::snprintf(Text, sizeof Text, "%0*lld", F.Width, Value);
    // 12345 in a 4-wide field prints five characters, so one is skipped and "2345" is stored.
    int Skip = N > F.Width ? N - F.Width : 0;
    Block.replace(F.Offset, F.Width, Text + Skip, F.Width);
    Block[F.Offset + F.Width] = ':';
  }
  // Left-aligned text filled with blanks; returns the length written.
  size_t text(Field F, std::string_view Value) {
    // The length after the cut is what callers put in the matching length field, so a reader takes
    // neither the padding nor half a character.
    size_t Len = fitUtf8(Value, F.Width);
    std::string Padded(Value.substr(0, Len));
    Padded.resize(F.Width, ' ');
    Block.replace(F.Offset, F.Width, Padded);
    Block[F.Offset + F.Width] = ':';
    return Len;
  }
  void date(Field F, const KavoDateParts &D) {
    char Text[32];
    // The seventeen characters are year, month, day, hour, minute, second and a constant "000", so
    // D.Fraction is not stored. 5 April 2003, 21:30:15 gives "20030405213015000". The modulo holds
    // the year to four digits.
    std::snprintf(Text, sizeof Text, "%04u%02u%02u%02u%02u%02u000", unsigned(D.Year) % 10000, unsigned(D.Month),
                  unsigned(D.Day), unsigned(D.Hour), unsigned(D.Minute), unsigned(D.Second));
    Block.replace(F.Offset, F.Width, Text, F.Width);
    Block[F.Offset + F.Width] = ':';
  }

private:
  std::string &Block;
};

// Reading: fields are taken only from inside the 6,144-byte block.
class RecordReader {
public:
  // The block is not copied: it must stay alive while the reader is used and hold all
  // TapeRecordSize bytes.
  explicit RecordReader(const uint8_t *Block) : Block(reinterpret_cast<const char *>(Block)) {}

  // Skips blanks, takes one optional sign, then digits up to the first other character. A field
  // with no digits there gives 0, not an error.
  long long number(Field F) const {
    std::string_view T(Block + F.Offset, F.Width);
    size_t I = 0;
    bool Negative = false;
    while (I < T.size() && T[I] == ' ')
      ++I;
    // The increment steps over either sign; only '-' sets Negative.
    if (I < T.size() && (T[I] == '-' || T[I] == '+'))
      Negative = T[I++] == '-';
    long long Value = 0;
    for (; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I)
      Value = Value * 10 + (T[I] - '0'); // at most 11 digits: no overflow
    return Negative ? -Value : Value;
  }
  std::string text(Field LengthField, Field F) const {
    // The stored length is held to the field's own width: "9999" for the caption gives 256 and
    // "-012" gives 0. This bound keeps the copy inside the block.
    long long Len = std::clamp<long long>(number(LengthField), 0, F.Width);
    return std::string(Block + F.Offset, static_cast<size_t>(Len));
  }
  KavoDateParts date(Field F) const {
    auto Digits = [&](int From, int Count) {
      int Value = 0;
      for (int I = 0; I < Count; ++I) {
        char C = Block[F.Offset + From + I];
        // Anything but a digit counts as 0, so a damaged date still yields parts and never fails
        // the parse.
        Value = Value * 10 + (C >= '0' && C <= '9' ? C - '0' : 0);
      }
      return Value;
    };
    KavoDateParts D{};
    D.Year = static_cast<uint16_t>(Digits(0, 4));
    D.Month = static_cast<uint8_t>(Digits(4, 2));
    D.Day = static_cast<uint8_t>(Digits(6, 2));
    D.Hour = static_cast<uint8_t>(Digits(8, 2));
    D.Minute = static_cast<uint8_t>(Digits(10, 2));
    D.Second = static_cast<uint8_t>(Digits(12, 2));
    // Three digits can reach 999 but the target has eight bits. Capping at 255 keeps 256 from
    // wrapping round to 0.
    D.Fraction = static_cast<uint8_t>(std::min(Digits(14, 3), 255));
    return D;
  }

private:
  const char *Block;
};

// "major.minor.build.date" up to CR, inside the header block only.
int parseVersion(std::string_view Header, TapeFileVersion &Out) {
  static constexpr std::string_view Key = "FileVersion: ";
  // The key may stand anywhere in the header block, so the comment lines before it can vary in
  // length.
  size_t At = Header.find(Key);
  if (At == std::string_view::npos)
    return TapeFileNoVersion;
  std::string_view T = Header.substr(At + Key.size());
  size_t I = 0;
  auto Number = [&](uint32_t &Value) {
    size_t Start = I;
    uint64_t V = 0;
    while (I < T.size() && T[I] >= '0' && T[I] <= '9' && I - Start < 9)
      V = V * 10 + static_cast<uint64_t>(T[I++] - '0');
    if (I == Start || I >= T.size() || T[I] != '.')
      return false;
    ++I;
    Value = static_cast<uint32_t>(V);
    return true;
  };
  if (!Number(Out.Major) || !Number(Out.Minor) || !Number(Out.Build))
    return TapeFileBadVersion;
  size_t End = T.find('\r', I);
  if (End == std::string_view::npos)
    return TapeFileBadVersion;
  std::string_view Date = T.substr(I, End - I);
  if (Date.size() != 6 || !std::all_of(Date.begin(), Date.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return TapeFileBadVersion;
  // The first digit of the two-digit year picks the century: "990913" becomes "19990913" and
  // "020222" becomes "20020222". A year from 10 to 89 is refused as a bad version.
  if (Date[0] == '9')
    Out.Date = "19" + std::string(Date);
  else if (Date[0] == '0')
    Out.Date = "20" + std::string(Date);
  else
    return TapeFileBadVersion;
  return TapeFileOk;
}

// Closes the handle on every way out of its scope. The empty value is INVALID_HANDLE_VALUE because
// that is what CreateFile returns on failure, not null. A copy would close the same handle twice,
// so pass it by reference.
struct FileHandle {
  HANDLE H = INVALID_HANDLE_VALUE;
  ~FileHandle() {
    if (H != INVALID_HANDLE_VALUE)
      CloseHandle(H);
  }
};

// Local time, not UTC. Milliseconds are dropped and Fraction stays 0.
KavoDateParts localNow() {
  SYSTEMTIME T;
  GetLocalTime(&T);
  KavoDateParts D{};
  D.Year = T.wYear;
  D.Month = static_cast<uint8_t>(T.wMonth);
  D.Day = static_cast<uint8_t>(T.wDay);
  D.Hour = static_cast<uint8_t>(T.wHour);
  D.Minute = static_cast<uint8_t>(T.wMinute);
  D.Second = static_cast<uint8_t>(T.wSecond);
  return D;
}

} // namespace

int ParseTapeFile(const uint8_t *Data, size_t Size, std::unique_ptr<TapeFileInfo> &Out) {
  Out.reset();
  if (Size < static_cast<size_t>(TapeHeaderSize))
    return TapeFileShortRead;
  // The record is filled here and moved to Out as the last step, so an early return leaves Out
  // empty.
  auto Info = std::make_unique<TapeFileInfo>();
  int Result = parseVersion(std::string_view(reinterpret_cast<const char *>(Data), TapeHeaderSize), Info->FileVersion);
  if (Result != TapeFileOk)
    return Result;
  // The full size is tested after the version, so a short file with a bad version reports the
  // version and not the short read.
  if (Size < static_cast<size_t>(TapeFileSize))
    return TapeFileShortRead;
  RecordReader R(Data + TapeHeaderSize);
  TapeFileInfo &I = *Info;
  I.TapeID = static_cast<uint32_t>(R.number(FTapeID));
  I.CreatorName = R.text(FCreatorLen, FCreator);
  I.Type = static_cast<uint32_t>(R.number(FType));
  // Set to 0 whatever the file's field holds.
  I.TapelibID = 0;
  I.BestScene = static_cast<uint32_t>(R.number(FBestScene));
  I.RecDate = R.date(FRecDate);
  I.DeleteDate = R.date(FDeleteDate);
  I.LastModifiedDate = R.date(FModified);
  // The sizes stay 64-bit, because eleven digits go past 32 bits: 5,000,000,000 reads back whole.
  I.MovieSize = R.number(FMovieSize);
  I.IndexSize = R.number(FIndexSize);
  I.Length = static_cast<uint32_t>(R.number(FLength));
  I.NotPlayed = static_cast<uint32_t>(R.number(FNotPlayed));
  I.Quality = static_cast<uint32_t>(R.number(FQuality));
  I.Caption = R.text(FCaptionLen, FCaption);
  I.Channel = static_cast<uint16_t>(R.number(FChannel));
  I.ReadOnly = static_cast<uint32_t>(R.number(FReadOnly));
  I.Status = static_cast<uint32_t>(R.number(FStatus));
  I.LastPlayed = static_cast<uint32_t>(R.number(FLastPlayed));
  I.Bookmark = static_cast<uint32_t>(R.number(FBookmark));
  // The "-0000001" that FormatTapeFile writes reads as -1, and the cast turns it into 0xFFFFFFFF,
  // the default of a new record.
  I.Markvis = static_cast<uint32_t>(R.number(FMarkvis));
  I.Delete = static_cast<uint32_t>(R.number(FDelete));
  I.TapeName = R.text(FNameLen, FName);
  I.PlayCounter = static_cast<uint16_t>(R.number(FPlayCounter));
  I.ReadCounter = static_cast<uint16_t>(R.number(FReadCounter));
  I.LastPlayedDate = R.date(FLastPlayedDate);
  I.Memo = R.text(FMemoLen, FMemo);
  Out = std::move(Info);
  return TapeFileOk;
}

int ReadTapeFile(const std::string &Path, std::unique_ptr<TapeFileInfo> &Out) {
  Out.reset();
  FileHandle F;
  F.H = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F.H == INVALID_HANDLE_VALUE)
    return TapeFileCannotOpen;
  // Never more than the file's own size is read, whatever the file holds.
  std::string Bytes(TapeFileSize, '\0');
  DWORD Got = 0;
  // ReadFile also succeeds when the file ends early, so the count has to be tested as well as the
  // result.
  if (!ReadFile(F.H, Bytes.data(), TapeHeaderSize, &Got, nullptr) || Got < static_cast<DWORD>(TapeHeaderSize))
    return TapeFileShortRead;
  TapeFileVersion Version;
  int Result = parseVersion(std::string_view(Bytes.data(), TapeHeaderSize), Version);
  if (Result != TapeFileOk)
    return Result;
  LARGE_INTEGER At{};
  At.QuadPart = TapeHeaderSize;
  if (!SetFilePointerEx(F.H, At, nullptr, FILE_BEGIN))
    return TapeFileHeaderWrite;
  Got = 0;
  // Bytes after the first 8,192 are never asked for, so a longer file is read by its first two
  // blocks.
  if (!ReadFile(F.H, Bytes.data() + TapeHeaderSize, TapeRecordSize, &Got, nullptr) ||
      Got < static_cast<DWORD>(TapeRecordSize))
    return TapeFileShortRead;
  return ParseTapeFile(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size(), Out);
}

// The two sizes come from the arguments, not from C. Creator, type, status, play counters and
// several other fields get fixed values, so reading the file back does not return all of C.
std::string FormatTapeFile(const TapeFileInfo &C, int64_t MovieSize, int64_t IndexSize, const KavoDateParts &Now) {
  // Header: the fixed lines, '#' up to where the column line ends the
  // block at 2,048.
  std::string Header = HeaderLines;
  // With the present texts this is 2,048 - 165 - 272 = 1,611. The two texts together must stay
  // within 2,048 bytes, or the unsigned subtraction wraps round.
  size_t Fill = TapeHeaderSize - Header.size() - std::strlen(ColumnLine);
  Header.append(Fill, '#');
  Header += ColumnLine;

  // What no field covers stays '#': bytes 796 to 1,017 and 5,126 to 6,141.
  std::string Block(TapeRecordSize, '#');
  RecordWriter W(Block);
  W.number(FTapeID, static_cast<long long>(C.TapeID));
  // The text goes in before its length, because the length is known only after the cut to whole
  // characters.
  size_t CreatorLen = W.text(FCreator, "tvserver");
  W.number(FCreatorLen, static_cast<long long>(CreatorLen));
  W.number(FType, 0);
  W.number(FTapelibID, 0);
  W.number(FBestScene, 0);
  W.date(FRecDate, C.RecDate);
  Block.replace(FDeleteDate.Offset, FDeleteDate.Width, std::string(FDeleteDate.Width, '0'));
  Block[FDeleteDate.Offset + FDeleteDate.Width] = ':';
  W.date(FModified, Now);
  W.number(FMovieSize, MovieSize);
  W.number(FIndexSize, IndexSize);
  W.number(FLength, C.Length);
  W.number(FNotPlayed, 0);
  W.number(FQuality, C.Quality);
  W.number(FCaptionLen, static_cast<long long>(W.text(FCaption, C.Caption)));
  W.number(FChannel, C.Channel);
  W.number(FReadOnly, 0);
  W.number(FStatus, 0);
  W.number(FLastPlayed, 0);
  W.number(FBookmark, 0);
  W.number(FMarkvis, -1);
  W.number(FDelete, 0);
  W.number(FNameLen, static_cast<long long>(W.text(FName, C.TapeName)));
  W.number(FPlayCounter, 0);
  W.number(FReadCounter, 0);
  Block.replace(FLastPlayedDate.Offset, FLastPlayedDate.Width, std::string(FLastPlayedDate.Width, '0'));
  Block[FLastPlayedDate.Offset + FLastPlayedDate.Width] = ':';
  W.number(FPasswordLen, 0);
  W.text(FPassword, "");
  // The tape ID again, ending the first line.
  W.number(Field{TapeIDAgain, 4}, static_cast<long long>(C.TapeID));
  // Overwrites the ':' that number() has just put at 1,022, so it must come after that call.
  Block[TapeIDAgain + 4] = '\r';
  Block[TapeIDAgain + 5] = '\n';
  W.number(FMemoLen, static_cast<long long>(W.text(FMemo, C.Memo)));
  Block[TapeRecordSize - 2] = '\r';
  Block[TapeRecordSize - 1] = '\n';
  return Header + Block;
}

int WriteTapeFile(const TapeFileInfo &Capsule, int64_t MovieSize, int64_t IndexSize, const std::string &Path) {
  std::string Bytes = FormatTapeFile(Capsule, MovieSize, IndexSize, localNow());
  // Written beside the file and renamed over it, so a reader (or a kill)
  // never sees half a tape file, and an older longer file leaves no tail.
  std::string Temp = Path + ".new";
  int Result = TapeFileOk;
  {
    // The inner scope closes the file before the rename and the delete below. The handle is opened
    // without FILE_SHARE_DELETE, so while open it would block both.
    FileHandle F;
    F.H = CreateFile(Temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F.H == INVALID_HANDLE_VALUE)
      return TapeFileCannotOpen;
    DWORD Put = 0;
    // A write can succeed and still store fewer bytes, so each count is compared with the block's
    // size.
    if (!WriteFile(F.H, Bytes.data(), TapeHeaderSize, &Put, nullptr) || Put != static_cast<DWORD>(TapeHeaderSize))
      Result = TapeFileHeaderWrite;
    else if (!WriteFile(F.H, Bytes.data() + TapeHeaderSize, TapeRecordSize, &Put, nullptr) ||
             Put != static_cast<DWORD>(TapeRecordSize))
      Result = TapeFileRecordWrite;
    else if (!FlushFileBuffers(F.H))
      Result = TapeFileHeaderWrite;
  }
  // Reached with the data already flushed. Without the replace flag the rename would fail whenever
  // Path exists.
  if (Result == TapeFileOk && !MoveFileEx(Temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    Result = TapeFileCannotOpen;
  // A failed rename comes through here too, so no ".new" file is meant to remain after an error.
  if (Result != TapeFileOk)
    DeleteFile(Temp.c_str());
  return Result;
}

int QualityFamily(const TapeFileInfo &Info) {
  switch (Info.Quality) {
  case 0: case 4: case 9: case 13:
    return 0;
  case 1: case 5: case 6: case 11: case 12: case 14: case 15: case 16:
    return 1;
  case 2: case 7: case 8: case 10:
    return 2;
  // Code 3 and everything from 17 up, 0xFFFFFFFF included.
  default:
    return 3;
  }
}

} // namespace roamview
