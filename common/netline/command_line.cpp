/*
 * Builds the text commands of a line-based protocol, one function for each command, and prepares
 * the free text that goes into them. Every builder returns a complete line ending in a line feed
 * and sends nothing itself. Numbers go through format, while names, captions and memos are
 * appended by withText as the last field, so they may contain spaces and commas. The builders do
 * not examine that text: netCheckLineText tests a single-line field, and netEscapeMemo turns a
 * memo into one line, before the builder is called.
 */
#include "common/netline/command_line.h"

#include "common/netline/line_scan.h"
#include "platform/kernel/utf8.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_records.h"

#include <cstdarg>
#include <cstdio>

static bool isControl(unsigned char C) { return C < 0x20 || C == 0x7F; }

// Tabs are refused here, although a memo may hold them. Bytes from 0x80 up pass, so UTF-8 text is
// accepted, and an empty text returns 0.
uint32_t netCheckLineText(std::string_view Text) {
  for (char C : Text)
    if (isControl(static_cast<unsigned char>(C)))
      return NET_E_CONTROL_CHARACTER;
  return 0;
}

// The first loop tests the whole memo before anything is written, so a bad character beyond the
// length limit still fails the call, and Escaped is then empty. A memo that is too long is not an
// error: it is cut and 0 is returned.
uint32_t netEscapeMemo(std::string_view Memo, std::string &Escaped) {
  Escaped.clear();
  for (char C : Memo) {
    unsigned char U = static_cast<unsigned char>(C);
    if (isControl(U) && C != '\r' && C != '\n' && C != '\t')
      return NET_E_CONTROL_CHARACTER;
  }
  for (size_t I = 0; I < Memo.size();) {
    char C = Memo[I];
    std::string_view Piece;
    if (C == '\r') {
      Piece = "\\r";
    } else if (C == '\n') {
      Piece = "\\n";
    } else {
      // One whole UTF-8 sequence (or one stray byte).
      size_t Length = 1;
      while (I + Length < Memo.size() &&
             tavisk::kernel::isUtf8Continuation(static_cast<unsigned char>(Memo[I + Length])))
        ++Length;
      Piece = Memo.substr(I, Length);
    }
    // The limit counts escaped bytes, and a piece goes in whole or not at all, so the cut never
    // splits an escape or a UTF-8 sequence. Copying stops at the first piece that does not fit,
    // even if a later one would.
    if (Escaped.size() + Piece.size() > NetMemoMax)
      break;
    Escaped += Piece;
    // An escaped line break takes two bytes of output but only one of the memo. Thus "a", CR, LF,
    // "b" is 4 bytes in and 6 out.
    I += C == '\r' || C == '\n' ? 1 : Piece.size();
  }
  return 0;
}

namespace netline {

static std::string format(const char *Format, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char *Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  va_list Copy;
  // The measuring pass uses up the list it is given, so it gets a copy and the original stays
  // valid for the writing pass.
  va_copy(Copy, Arguments);
  int Length = std::vsnprintf(nullptr, 0, Format, Copy);
  va_end(Copy);
  std::string Text(Length > 0 ? size_t(Length) : 0, '\0');
  // The size passed includes the terminating zero, which lands on the string's own terminator. A
  // formatting error leaves the text empty.
  if (Length > 0)
    std::vsnprintf(Text.data(), Text.size() + 1, Format, Arguments);
  va_end(Arguments);
  return Text;
}

// Text is appended rather than formatted, so a percent sign in it stays as it is. It must hold no
// line feed, which would end the command early.
static std::string withText(std::string Head, std::string_view Text) {
  Head.append(Text);
  Head += '\n';
  return Head;
}

std::string login(std::string_view Token) { return withText("Initialize P=", Token); }
std::string getFunction() { return "GetFunction\n"; }
std::string createTape(int32_t Quality, std::string_view Name) {
  return withText(format("CreateTape %d N=", Quality), Name);
}
std::string createTape2(int32_t Quality, int32_t TapelibID, std::string_view Name) {
  return withText(format("CreateTape2 %d %d N=", Quality, TapelibID), Name);
}
// The trailing 0 is sent only for MovieOnly; otherwise the argument is left out altogether.
std::string deleteTape(int32_t TapeID, bool MovieOnly) {
  return MovieOnly ? format("DeleteTape %d 0\n", TapeID) : format("DeleteTape %d\n", TapeID);
}
std::string getTapeList(int32_t Mode) { return format("GetTapeList %d\n", Mode); }
std::string getTapeInfo(int32_t TapeID) { return format("GetTapeInfo %d\n", TapeID); }
std::string getLibList() { return "GetLibList\n"; }
std::string getLibInfo(int32_t TapelibID) { return format("GetLibInfo %d\n", TapelibID); }
std::string createReserve(int32_t TapeID, const KavoDateParts &S, const KavoDateParts &E,
                          uint16_t Channel, std::string_view Caption) {
  // Numbers are not padded, so a start may read S=2024/3/5,7:0:0. The comma after the channel
  // separates it from the caption.
  return withText(format("CreateReserve %d S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d CH=%d,", TapeID,
                         S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second, E.Year, E.Month,
                         E.Day, E.Hour, E.Minute, E.Second, Channel),
                  Caption);
}
std::string getReserveList() { return "GetReserveList\n"; }
std::string setTapeName(int32_t TapeID, std::string_view Name) {
  return withText(format("SetTapeName %d N=", TapeID), Name);
}
std::string getMemo(int32_t TapeID) { return format("GetMemo %d\n", TapeID); }
std::string setMemo(int32_t TapeID, std::string_view EscapedMemo) {
  return withText(format("SetMemo %d M=", TapeID), EscapedMemo);
}
std::string setChannelCaption(int32_t TapeID, std::string_view Caption) {
  return withText(format("SetChannelCaption %d CH=", TapeID), Caption);
}
std::string setRecordDate(int32_t TapeID, const KavoDateParts &D) {
  return format("SetRecordDate %d %d/%d/%d %d:%d:%d\n", TapeID, D.Year, D.Month, D.Day, D.Hour,
                D.Minute, D.Second);
}
std::string readOpenTape(int32_t TapeID) { return format("ReadOpenTape %d\n", TapeID); }
std::string writeOpenTape(int32_t TapeID) { return format("WriteOpenTape %d\n", TapeID); }
// Handles are printed as signed numbers here and in the other commands that take one: 0xFFFFFFFF
// is sent as -1.
std::string closeTape(uint32_t OpenHandle) { return format("CloseTape %d\n", int32_t(OpenHandle)); }
std::string writeCloseTape(uint32_t OpenHandle, int64_t Total) {
  return format("WriteCloseTape %d %lld\n", int32_t(OpenHandle), static_cast<long long>(Total));
}
// Index selects the SSX command and its absence the SSG one, as in seekData. Count is sent signed
// too, so values above 0x7FFFFFFF appear negative.
std::string readData(bool Index, uint32_t OpenHandle, uint32_t Count) {
  return format(Index ? "ReadSSX %d %d\n" : "ReadSSG %d %d\n", int32_t(OpenHandle), int32_t(Count));
}
std::string seekData(bool Index, uint32_t OpenHandle, int32_t Origin, int64_t Offset) {
  return format(Index ? "SeekSSX %d %d %lld\n" : "SeekSSG %d %d %lld\n", int32_t(OpenHandle), Origin,
                static_cast<long long>(Offset));
}

// Uses the ordinary SSG read with a count of 0, so a caller of readData must not pass 0 for an
// empty read.
std::string streamMovie(uint32_t OpenHandle) { return readData(false, OpenHandle, 0); }
std::string pauseMovie(uint32_t OpenHandle) { return format("PauseSSG %d\n", int32_t(OpenHandle)); }
std::string resumeMovie(uint32_t OpenHandle) { return format("ResumeSSG %d\n", int32_t(OpenHandle)); }
std::string getMovieSize(int32_t TapeID) { return format("GetMovieSize %d\n", TapeID); }
std::string getIndexSize(int32_t TapeID) { return format("GetIndexSize %d\n", TapeID); }
std::string getPlayerVersion(uint32_t Asked) { return format("GetNimbelVersion %u\n", Asked); }
std::string getChannel() { return "GetChannel\n"; }
std::string getInstaller() { return "GetNimbelInstaller\n"; }
std::string getMediaInfo() { return "GetMediaInfo\n"; }
std::string pauseIndex(uint32_t OpenHandle) { return format("PauseSSX %d\n", int32_t(OpenHandle)); }

} // namespace netline
