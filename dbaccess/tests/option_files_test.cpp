// The option files of an exported capsule file set against layouts written
// out here from their definitions, byte for byte.
#include "dbaccess_fixture.h"

#include "common/capsule_scx_header.h"
#include "platform/kernel/testing.h"

#include <cstdio>
#include <cstring>

namespace dbaccess::test {
namespace {

// Checks the ".sdb" and ".scx" files that the option file methods write beside an exported ".mpg"
// and ".ssx". The fixture makes a tape with known values and a patterned header and opens it as a
// capsule; a test then lays out the input files, calls write() and reads the results back whole.
// The expected record file is built by expectedSdb at fixed offsets, and the expected header copy
// comes from the header bytes. A file that cannot be opened reads as "<missing>", which is how the
// tests check that nothing was written.
std::string readAll(const std::string &Path) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return "<missing>";
  // Room for 65536 bytes in a single read; the record files compared here have 8192.
  std::string Data(1 << 16, '\0');
  DWORD Got = 0;
  ReadFile(File, Data.data(), DWORD(Data.size()), &Got, nullptr);
  CloseHandle(File);
  Data.resize(Got);
  return Data;
}

// CREATE_ALWAYS empties a file that is already there. A failed ASSERT leaves only this helper, not
// the test that called it.
void writeAll(const std::string &Path, const std::string &Data) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE) << Path;
  DWORD Written = 0;
  WriteFile(File, Data.data(), DWORD(Data.size()), &Written, nullptr);
  CloseHandle(File);
}

// Replaces as many bytes as Text has, so the block keeps its length and later offsets hold. That
// needs At plus the text's size to stay within the block; beyond it the string would grow.
void put(std::string &Block, size_t At, const std::string &Text) { Block.replace(At, Text.size(), Text); }
// Format has to take exactly one long long. The minimum width in it gives the leading zeros, such
// as 00000001000 for 1000 with "%011lld".
std::string number(const char *Format, long long Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, Format, Value);
  return Text;
}
// Text must not be longer than Width: the subtraction is unsigned and would wrap to a huge count.
std::string padded(const std::string &Text, size_t Width) { return Text + std::string(Width - Text.size(), ' '); }

// The whole ".sdb" as the record file layout defines it, but for the
// modification date (17 bytes at 2048 + 126), which is the time of writing.
std::string expectedSdb(const std::string &Name, const std::string &Caption, const std::string &Memo,
                        long long MovieSize, long long IndexSize, long long Length, int Quality, int Channel) {
  std::string Header =
      "# VAULTDBExtTape\r\n# This file is used for Vidmora and will be modified automaticaly.\r\n"
      "# You CANNOT edit/remove/rename/move this file.\r\nFileVersion: 02.00.00.990913\r\n";
  std::string Columns =
      "\r\n# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:LastModifiedDate:"
      "MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:ReadOnly:Status:LastPlayed:"
      "Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword\r\n";
  // The filler is what remains of 2048 after both texts, so the column line ends exactly where the
  // record begins.
  Header += std::string(2048 - Header.size() - Columns.size(), '#') + Columns;

  // 2048 and 6144 make the 8192 bytes of the file. What no put() below covers stays '#', so the
  // gaps are compared as well.
  std::string R(6144, '#');
  put(R, 0, "0012:");
  // The offsets follow from the widths: 3 for the size, 64 for the name and 1 for the colon make
  // 68, and 5 + 68 is the 73 of the next line.
  put(R, 5, "08:" + padded("TVSERVER", 64) + ":");
  put(R, 73, "0:000:0000000000:");
  put(R, 90, "20260704213015000:");
  put(R, 108, std::string(17, '0') + ":");
  // Question marks hold the place of the modification date; withoutDate() puts the same ones into
  // the file that was read.
  put(R, 126, std::string(17, '?') + ":");
  put(R, 144, number("%011lld", MovieSize) + ":" + number("%011lld", IndexSize) + ":");
  put(R, 168, number("%09lld", Length) + ":0:" + number("%02lld", Quality) + ":");
  put(R, 183, number("%04lld", (long long)Caption.size()) + ":" + padded(Caption, 256) + ":");
  put(R, 445, number("%04lld", Channel) + ":0:0:0000000000:0000000000:-0000001:0:");
  put(R, 487, number("%03lld", (long long)Name.size()) + ":" + padded(Name, 256) + ":");
  put(R, 748, "0000:0000:" + std::string(17, '0') + ":00:" + std::string(16, ' ') + ":");
  // The database's record file goes on after the password with the columns
  // of a tape in a folder (none here), which its reader expects; the tape
  // ID closes the first part again with five digits.
  put(R, 796, "00:000:0000: :" + std::string(12, '0') + ":" + std::string(12, '0') + ":" + std::string(36, ' ') +
                  ":99999:99999:");
  put(R, 1017, "00012\r\n");
  // The size counts bytes of the memo without its padding. The field ends at 1024 + 4102 = 5126,
  // and filler runs from there to the line end at 6142.
  put(R, 1024, number("%04lld", (long long)Memo.size()) + ":" + padded(Memo, 4096) + ":");
  put(R, 6142, "\r\n");
  return Header + R;
}

class OptionFiles : public DbaccessTest {
protected:
  void SetUp() override {
    DbaccessTest::SetUp();
    if (HasFatalFailure())
      return;
    // Tape 12: the eleven before it make the number.
    for (DWORD Last = 0; Last < 11 && !HasFailure();)
      Last = makeTape("filler " + std::to_string(Last));
    Header.assign(328, '\0');
    // 7 and 256 share no factor, so the pattern repeats only after 256 bytes, and a field copied
    // from a wrong nearby offset shows up.
    for (size_t I = 0; I < Header.size(); ++I)
      Header[I] = char(I * 7 + 1);
    Header[32] = char(0xEA), Header[33] = char(0x07); // 2026
    Header[34] = 7, Header[35] = 4;
    // The index data goes on for 50 bytes after the 328 of the header; none of them may reach the
    // ".scx".
    Source = makeTape("Evening news", std::string(100, 'm'), Header + std::string(50, 'x'), 3);
    // expectedSdb() has the ID written out as "0012:" and "00012", so another number would fail
    // the comparisons for the wrong reason.
    ASSERT_EQ(Source, 12u);
    KavoSetTapeSource(Me, Source, 4, "Channel Four");
    KavoSetTapeMemo(Me, Source, "memo text");
    KavoSetTapeLength(Me, Source, 61000);
    KavoSetTapeRecordDate(Me, Source, KavoDateParts{2026, 7, 4, 21, 30, 15, 0});
    Object = make();
    LONG Result = 0;
    ASSERT_EQ(Object->OpenVideoCapsule(LONG(Source), &Handle, &Result), S_OK);
    ASSERT_TRUE(CreateDirectory("C:\\Export", nullptr));
    tavisk::kernel::resetMessageBoxes();
  }
  // The object, which still holds an open capsule, is released before the base fixture takes down
  // what it set up.
  void TearDown() override {
    Object.reset();
    DbaccessTest::TearDown();
  }

  // The capsule header as the database keeps it (it puts the tape's UID in).
  std::string storedHeader() {
    TapeInfo *Tape = nullptr;
    std::string Stored(328, '\0');
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Source, 0), 0u);
    ULONGLONG Got = 0;
    if (Tape)
      KavoReadIndexInfoData(Me, reinterpret_cast<BYTE *>(Stored.data()), 328, 0, &Got, Tape);
    KavoCloseTape(Me, Tape);
    EXPECT_EQ(Got, 328u);
    // Up to byte 68 the stored header equals the one given, so tests may take those bytes from
    // Header but need the stored copy from 68 on.
    EXPECT_EQ(Stored.substr(0, 68), Header.substr(0, 68));
    return Stored;
  }

  Outcome write(bool Mpeg1, std::string Base = "C:\\Export\\out") {
    // Starts at -1, so an expected 0 or 1 can only come from the method.
    LONG Result = -1;
    HRESULT Hr = Mpeg1 ? Object->CreateMpeg1OptionFiles(Handle, buffer(Base), &Result)
                       : Object->CreateMpeg2OptionFiles(Handle, buffer(Base), &Result);
    return {Hr, Result};
  }

  std::string Header;
  DWORD Source = 0;
  LONG Handle = 0;
  Ref<IQvxserviceRtn4> Object;
};

std::string withoutDate(std::string Sdb) {
  // 2048 + 143 is the end of the date field. Anything shorter, such as "<missing>", is returned
  // unchanged and fails in the comparison instead of throwing here.
  if (Sdb.size() >= 2048 + 143)
    Sdb.replace(2048 + 126, 17, std::string(17, '?'));
  return Sdb;
}

TEST_F(OptionFiles, Mpeg1RecordFileAndHeaderCopy) {
  writeAll("C:\\Export\\out.mpg", std::string(174300, 'v'));
  writeAll("C:\\Export\\out.ssx", std::string(1000, 'i'));
  // An older, longer file is replaced.
  writeAll("C:\\Export\\out.sdb", std::string(10000, 'z'));
  ASSERT_EQ(write(true), (Outcome{S_OK, 1}));

  std::string Sdb = readAll("C:\\Export\\out.sdb");
  ASSERT_EQ(Sdb.size(), 8192u);
  // The sizes are those of the two files. Length 1000 and quality 2 replace the tape's 61000 and
  // 3, while name, caption, memo and channel are the tape's own.
  std::string Expected = expectedSdb("Evening news", "Channel Four", "memo text", 174300, 1000, 1000, 2, 4);
  // Compared in slices of 64 bytes, so a failure names the offset instead of printing 8192 bytes.
  for (size_t At = 0; At < Expected.size(); At += 64)
    EXPECT_EQ(withoutDate(Sdb).substr(At, 64), Expected.substr(At, 64)) << "bytes from " << At;
  EXPECT_EQ(Sdb.substr(2048, 5), "0012:");
  EXPECT_EQ(Sdb.substr(2048 + 1020, 4), "12\r\n");

  std::string Scx = readAll("C:\\Export\\out.scx");
  ASSERT_EQ(Scx.size(), 324u);
  // Hides the fixture's Header: the expected copy below is built from what the database stored.
  std::string Header = storedHeader();
  std::string E(324, '\0');
  // Writes the low byte first whatever the machine's own order; 324 in four bytes becomes 44 01 00
  // 00.
  auto le = [&](size_t At, uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I)
      E[At + I] = char(V >> (8 * I));
  };
  put(E, 0, "SCix");
  le(4, 324, 4);
  le(10, 45, 2);
  le(12, 7204, 2);
  le(22, 324, 4);
  le(26, 324, 4);
  le(30, 2026, 2);
  E[32] = 7, E[33] = 4;
  E.replace(34, 4, Header.substr(36, 4));
  E[38] = 2, E[39] = 2;
  E[40] = Header[42], E[41] = Header[43];
  le(44, 352, 2);
  le(46, 240, 2);
  le(48, 1411200, 4);
  le(52, 1151929, 4);
  le(56, 224000, 4);
  E[61] = 2;
  // The last 260 bytes of the 328 end the 324 of the file, so from here on each byte sits four
  // places earlier than in the source.
  E.replace(64, 260, Header.substr(68, 260));
  EXPECT_EQ(Scx, E);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(OptionFiles, Mpeg2KeepsTheSourcesValues) {
  writeAll("C:\\Export\\two.mpg", std::string(5000, 'v'));
  writeAll("C:\\Export\\two.ssx", std::string(300, 'i'));
  ASSERT_EQ(write(false, "C:\\Export\\two"), (Outcome{S_OK, 1}));
  // Only the two sizes come from the files; length 61000 and quality 3 stay as the tape has them.
  std::string Expected = expectedSdb("Evening news", "Channel Four", "memo text", 5000, 300, 61000, 3, 4);
  EXPECT_EQ(withoutDate(readAll("C:\\Export\\two.sdb")), Expected);
  std::string Scx = readAll("C:\\Export\\two.scx");
  ASSERT_EQ(Scx.size(), 324u);
  EXPECT_EQ(Scx.substr(38, 2), Header.substr(40, 2));
  EXPECT_EQ(Scx.substr(40, 2), Header.substr(42, 2));
  EXPECT_EQ(Scx.substr(42, 2), std::string(2, '\0'));
  // Bytes 48 to 65 of the header land at 44 to 61. The distance was two up to here and is four
  // from now on; the zero pairs at 42 and 62 are not copied from the source.
  EXPECT_EQ(Scx.substr(44, 18), Header.substr(48, 18));
  EXPECT_EQ(Scx.substr(62, 2), std::string(2, '\0'));
  EXPECT_EQ(Scx.substr(64), storedHeader().substr(68));
}

// The steps build on each other: the ".ssx" of the first stays for the second, which adds the
// ".mpg" that was lacking.
TEST_F(OptionFiles, MissingFilesAndFailures) {
  // No ".mpg": nothing is written.
  writeAll("C:\\Export\\out.ssx", std::string(10, 'i'));
  EXPECT_EQ(write(true), (Outcome{S_FALSE, 0}));
  EXPECT_EQ(readAll("C:\\Export\\out.sdb"), "<missing>");
  EXPECT_EQ(readAll("C:\\Export\\out.scx"), "<missing>");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // An ".sdb" that cannot be made: only the MPEG-1 method says so.
  writeAll("C:\\Export\\out.mpg", std::string(10, 'v'));
  // A directory of that name keeps the file from being created.
  ASSERT_TRUE(CreateDirectory("C:\\Export\\out.sdb", nullptr));
  // Queued beforehand, because the box is shown and answered inside the call.
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  EXPECT_EQ(write(true), (Outcome{S_FALSE, 0}));
  // Taking the boxes also empties the list, which the check after the MPEG-2 call depends on.
  auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "SDB file create ERROR");
  EXPECT_EQ(Shown[0].Caption, "dbaccess");
  EXPECT_EQ(Shown[0].Type & MB_TYPEMASK, MB_OK);
  EXPECT_EQ(write(false), (Outcome{S_FALSE, 0}));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // A capsule without a whole header gives no ".scx".
  DWORD Bare = makeTape("bare", "m", std::string(100, 'i'));
  LONG BareHandle = 0, Result = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(Bare), &BareHandle, &Result), S_OK);
  writeAll("C:\\Export\\bare.mpg", "v");
  writeAll("C:\\Export\\bare.ssx", "i");
  std::string Base = "C:\\Export\\bare";
  EXPECT_EQ(Object->CreateMpeg1OptionFiles(BareHandle, buffer(Base), &Result), S_FALSE);
  // The index data has 100 bytes where a header needs 328. The record file is complete even so;
  // the failure concerns only the header copy.
  EXPECT_EQ(readAll("C:\\Export\\bare.sdb").size(), 8192u);
  EXPECT_EQ(readAll("C:\\Export\\bare.scx"), "<missing>");
  // An unknown handle.
  EXPECT_EQ(Object->CreateMpeg2OptionFiles(4242, buffer(Base), &Result), S_FALSE);
}

TEST_F(OptionFiles, TextsThatFillTheirFieldsStayWhole) {
  // 253 bytes and a three-byte character: exactly the 256 of the field.
  std::string Caption = std::string(253, 'c') + "\xE3\x81\x82";
  ASSERT_EQ(KavoSetTapeSource(Me, Source, 4, Caption.c_str()), 0u);
  LONG Reopened = 0, Result = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(Source), &Reopened, &Result), S_OK);
  // write() uses the member, so it has to be the handle opened after the caption was changed.
  Handle = Reopened;
  writeAll("C:\\Export\\full.mpg", "v");
  writeAll("C:\\Export\\full.ssx", "i");
  ASSERT_EQ(write(true, "C:\\Export\\full"), (Outcome{S_OK, 1}));
  std::string Sdb = readAll("C:\\Export\\full.sdb");
  ASSERT_EQ(Sdb.size(), 8192u);
  EXPECT_EQ(Sdb.substr(2048 + 183, 4 + 1 + 256 + 1), "0256:" + Caption + ":");
}

} // namespace
} // namespace dbaccess::test
