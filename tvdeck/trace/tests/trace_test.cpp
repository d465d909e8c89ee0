// The trace writer: nothing while off, the stamped line form, the 511
// character limit and the emptying call, read back from the machine's file.
#include "tvdeck/trace/trace_writer.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvdeck::TraceWriter;

// Each test gets its own machine root and its own writer, which starts switched off with no viewer
// sink, so no trace text carries over from one test to the next.
class TraceTest : public ::testing::Test {
protected:
  // The trace file's contents; nullopt when there is none.
  static std::optional<std::string> traceFile() {
    // OPEN_EXISTING keeps the check from creating the file it looks for, which would spoil the
    // test that expects none.
    HANDLE File = CreateFile(tvdeck::TraceFilePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return std::nullopt;
    // At most 64 KiB are read, far more than these tests write. Read stays 0 if nothing can be
    // read, which gives an empty text rather than nullopt.
    std::string Text(1 << 16, '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }
  // Splits after each line break and keeps the break, so "a\nb" gives "a\n" and "b". An empty text
  // gives no lines.
  static std::vector<std::string> lines(const std::string &Text) {
    std::vector<std::string> Lines;
    for (size_t At = 0; At < Text.size();) {
      const size_t End = Text.find('\n', At);
      const size_t Next = End == std::string::npos ? Text.size() : End + 1;
      Lines.push_back(Text.substr(At, Next - At));
      At = Next;
    }
    return Lines;
  }

  // Declared before Trace, so the root is there before the writer and outlives it.
  tavisk::kernel::test::TempRoot Root{"tvdeck-trace"};
  TraceWriter Trace;
};

TEST_F(TraceTest, OffItWritesNoFileAndTellsNoViewer) {
  int Told = 0;
  Trace.setViewerSink([&](const std::string &) { ++Told; });
  Trace.trace("多重起動の禁止\n");
  // The on/off test comes before the null test in the writer, so even the emptying call creates no
  // file while tracing is off.
  Trace.trace(nullptr);
  EXPECT_FALSE(traceFile().has_value());
  EXPECT_EQ(Told, 0);
}

TEST_F(TraceTest, ALineIsTheLocalTimeToTheMillisecondAndTheMessage) {
  SYSTEMTIME At{};
  At.wYear = 2026;
  At.wMonth = 12;
  At.wDay = 3;
  At.wHour = 4;
  At.wMinute = 5;
  At.wSecond = 6;
  At.wMilliseconds = 7;
  // Every field but the year is padded with zeros: millisecond 7 becomes 007.
  EXPECT_EQ(TraceWriter::formatLine(At, "play 12 3000\n"), "2026/12/03 04:05:06:007:ZQR:play 12 3000\n");
}

TEST_F(TraceTest, LinesAreAppendedAndTheViewerGetsTheMessageWithoutTheStamp) {
  std::vector<std::string> Told;
  Trace.setEnabled(true);
  Trace.setViewerSink([&](const std::string &Message) { Told.push_back(Message); });
  Trace.trace("★CRerarApp::apIsCurrentChAvailable(%d)\n", 212);
  Trace.trace("%x = CRerarApp::GetKeyColor(0x%08x)\n", 0u, 0x100010u);
  const auto Text = traceFile();
  ASSERT_TRUE(Text.has_value());
  const std::vector<std::string> Lines = lines(*Text);
  ASSERT_EQ(Lines.size(), 2u);
  // "YYYY/MM/DD hh:mm:ss:mmm:ZQR:" is 28 characters.
  ASSERT_GE(Lines[0].size(), 28u);
  // Date, space and time with milliseconds take 10 + 1 + 12 = 23 characters, so the tag starts at
  // 23 and the message at 28.
  EXPECT_EQ(Lines[0].substr(23, 5), ":ZQR:");
  EXPECT_EQ(Lines[0].substr(28), "★CRerarApp::apIsCurrentChAvailable(212)\n");
  EXPECT_EQ(Lines[1].substr(28), "0 = CRerarApp::GetKeyColor(0x00100010)\n");
  const std::vector<std::string> Want = {"★CRerarApp::apIsCurrentChAvailable(212)\n",
                                         "0 = CRerarApp::GetKeyColor(0x00100010)\n"};
  EXPECT_EQ(Told, Want);
}

// A long message is cut so that its whole line stays within 511 characters,
// its line break kept so the next line starts a line of its own.
TEST_F(TraceTest, ALongMessageGivesALineOfAtMost511Characters) {
  Trace.setEnabled(true);
  const std::string Long(600, 'x');
  Trace.trace("%s\n", Long.c_str());
  Trace.trace("next\n");
  const std::vector<std::string> Lines = lines(traceFile().value_or(""));
  ASSERT_EQ(Lines.size(), 2u);
  // The 601-character message is first cut to 511, then the stamped 539 characters are cut again:
  // 28 of stamp, 482 of x and the line break.
  EXPECT_EQ(Lines[0].size(), tvdeck::TraceLimit);
  EXPECT_EQ(Lines[0].back(), '\n');
  EXPECT_EQ(Lines[1].substr(28), "next\n");
  EXPECT_LE(TraceWriter::formatLine(SYSTEMTIME{}, std::string(2000, 'y')).size(), tvdeck::TraceLimit);
}

TEST_F(TraceTest, ACallWithoutAFormatEmptiesTheFile) {
  Trace.setEnabled(true);
  Trace.trace("one\n");
  Trace.trace("two\n");
  ASSERT_FALSE(traceFile().value_or("").empty());
  Trace.trace(nullptr);
  const auto Text = traceFile();
  // Tells an emptied file from a missing one, which value_or("") would make look alike.
  ASSERT_TRUE(Text.has_value()) << "the file stays, empty";
  EXPECT_EQ(*Text, "");
}

} // namespace
