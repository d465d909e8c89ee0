// The resource compiler: what it makes of good scripts, and the line and
// message of every kind of fault.
#include "tools/tavrc/files.h"
#include "tools/tavrc/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace tavrc;

namespace {

// The start of a PNG and no more: the signature and an IHDR chunk giving 16 by 16, with no pixel
// data after it. The hot spot case below depends on that width, so changing it changes which hot
// spots fall outside.
const std::vector<uint8_t> TinyPng = {
    0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
    0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0, 0, 0, 0, 0, 0, 0};

// Stands in for the disk. The map is captured by value, so the returned reader stays usable after
// the argument is gone.
ReadFile files(std::map<std::string, std::vector<uint8_t>> Files) {
  return [Files](const std::string &Name) -> std::optional<std::vector<uint8_t>> {
    auto It = Files.find(Name);
    // An unlisted name gives nullopt, which is how a ReadFile says that a file cannot be read;
    // "gone.png" below relies on it.
    if (It == Files.end())
      return std::nullopt;
    return It->second;
  };
}

// "b.txt" can be read but is no PNG, which keeps the "is not a PNG image" fault apart from "cannot
// read".
const ReadFile Images = files({{"a.png", TinyPng}, {"b.txt", {'n', 'o', 't', ' ', 'p', 'n', 'g'}}});

} // namespace

TEST(TavrcTest, StringsKeepEveryByteAndContinue) {
  Script S = parseScript("names app::ids\n"
                         "  Hello = 5   # the greeting\n"
                         "end\n"
                         "strings\n"
                         "  Hello \"tab\\there \\\"q\\\" \\x41\\101 \xC3\xA9\"\n"
                         "  6\n"
                         "    \"first, \" \"second\"\n"
                         "    \"third\"   # a comment\n"
                         "end\n",
                         Images);
  ASSERT_EQ(S.Strings.size(), 2u);
  EXPECT_EQ(S.Strings[0].Id, 5u);
  // The escapes \x41 (hex) and \101 (octal) both give "A", while the two raw bytes of the accented
  // letter pass through unchanged.
  EXPECT_EQ(S.Strings[0].Text, "tab\there \"q\" AA \xC3\xA9");
  // Literals on one line and on a line that begins with a quote are joined with nothing between
  // them, hence "secondthird"; the trailing # comment is dropped.
  EXPECT_EQ(S.Strings[1].Text, "first, secondthird");
  const std::string Header = emitHeader(S, "app.tvrc");
  EXPECT_NE(Header.find("namespace app::ids {"), std::string::npos);
  EXPECT_NE(Header.find("inline constexpr unsigned Hello = 5; // the greeting"), std::string::npos);
  // Bytes outside printable ASCII are octal escapes nothing can extend.
  const std::string Source = emitSource(S, "app.tvrc", "");
  // The tab, 9, is written as \011; the bytes 0xC3 and 0xA9 become \303 and \251.
  EXPECT_NE(Source.find("{5, \"tab\\011here \\\"q\\\" AA \\303\\251\"}"), std::string::npos);
  // Strings have a table of their own, so a script with nothing else leaves the resource directory
  // empty.
  EXPECT_NE(Source.find("tavisk_resources = {0, nullptr}"), std::string::npos);
}

TEST(TavrcTest, FaultyScriptsNameTheirLine) {
  struct Case {
    const char *What;
    const char *Script;
    int Line;
    const char *Message; // part of it
  };
  // Parsing stops at the first fault, so each script holds the one it is named for. Several sit
  // right at a limit: 65536 is one past the largest id, and hot spot 16 is one past the last
  // column, 15, of a 16 pixel wide image. The control outside its dialog ends at 60 + 50 = 110 of
  // 100 across and 40 + 14 = 54 of 50 down. The overlong bytes stand in a comment, so comments
  // must be valid UTF-8 too.
  const Case Cases[] = {
      {"duplicate name", "names\n A = 1\n A = 2\nend\n", 3, "duplicate name"},
      {"duplicate string", "strings\n 1 \"a\"\n\n 1 \"b\"\nend\n", 4, "duplicate string id 1"},
      {"duplicate icon", "icon 1 \"a.png\"\nicon 1 \"a.png\"\n", 2, "duplicate icon id 1"},
      {"duplicate control",
       "dialog 1 0 0 100 100\n control edittext 5 0 0 10 10 \"\"\n control edittext 5 0 20 10 10 \"\"\nend\n",
       3, "duplicate control id 5"},
      {"unknown keyword", "strings\nend\nwidget 1\n", 3, "unknown keyword \"widget\""},
      {"unknown control kind", "dialog 1 0 0 100 100\n control slider 5 0 0 10 10 \"\"\nend\n", 2,
       "unknown control kind \"slider\""},
      {"unknown style", "dialog 1 0 0 100 100\n style WS_SHINY\nend\n", 2, "unknown style"},
      {"unterminated string", "strings\n 1 \"open\nend\n", 2, "unterminated string"},
      {"bad escape", "strings\n 1 \"\\q\"\nend\n", 2, "bad escape \\q"},
      {"NUL escape", "strings\n 1 \"a\\0b\"\nend\n", 2, "bad octal escape"},
      {"escape making bad UTF-8", "strings\n 1 \"\\xC3\"\nend\n", 2, "invalid UTF-8"},
      {"invalid UTF-8", "strings\n 1 \"\xC3\x28\"\nend\n", 2, "invalid UTF-8"},
      {"overlong UTF-8", "# \xC0\xAF\n", 1, "invalid UTF-8"},
      {"id 0", "strings\n 0 \"zero\"\nend\n", 2, "outside 1..65535"},
      {"id too large", "names\n Big = 65536\nend\n", 2, "outside 1..65535"},
      {"unknown id", "strings\n Nobody \"x\"\nend\n", 2, "unknown id \"Nobody\""},
      {"missing image", "icon 1 \"gone.png\"\n", 1, "cannot read \"gone.png\""},
      {"not a PNG", "bitmap 1 \"b.txt\"\n", 1, "is not a PNG image"},
      {"hot spot outside", "cursor 1 \"a.png\" 16 0\n", 1, "hot spot"},
      {"missing menu", "dialog 1 0 0 100 100\n menu 9\nend\n", 2, "no menu 9"},
      {"missing icon",
       "dialog 1 0 0 100 100\n control icon -1 0 0 10 10 7\nend\n", 2, "no icon 7"},
      {"control outside",
       "dialog 1 0 0 100 50\n control pushbutton 3 60 40 50 14 \"OK\"\nend\n", 2,
       "outside its dialog"},
      {"block without end", "strings\n 1 \"a\"\n", 1, "has no \"end\""},
      {"continuation first", "strings\n \"a\"\nend\n", 2, "follows no string"},
      {"string without text", "strings\n 1\n 2 \"b\"\nend\n", 3, "missing text of string 1"},
      {"ctrl on a character", "accelerators 1\n \"O\" 5 ctrl\nend\n", 2, "virtual key"},
      {"bad version", "version\n file 1.2.3\nend\n", 2, "A.B.C.D"},
      {"translation too large", "version\n translation 0x10411 1200\nend\n", 2, "the language 0x10411 is outside 0..65535"},
      {"translation without code page", "version\n translation 0x0411\nend\n", 2, "missing value"},
      {"extra words", "icon 1 \"a.png\" extra\n", 1, "unexpected \"extra\""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    try {
      parseScript(C.Script, Images);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError &E) {
      EXPECT_EQ(E.Line, C.Line) << E.what();
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
  }
}

TEST(TavrcTest, TheDirectoryIsSortedByTypeThenId) {
  // Written out of order on purpose. Ids 30 and 4 also tell a numeric sort from a textual one,
  // which would put "30" first.
  Script S = parseScript("bitmap 9 \"a.png\"\n"
                         "icon 30 \"a.png\"\n"
                         "icon 4 \"a.png\"\n"
                         "menu 2\n item \"A\" 100\nend\n"
                         "version\n file 1.0.0.0\nend\n",
                         Images);
  const std::string Source = emitSource(S, "x.tvrc", "");
  // Each entry is looked up by its type number followed by its id.
  const size_t Bitmap = Source.find("{2, 9,"), Icon4 = Source.find("{3, 4,"),
               Icon30 = Source.find("{3, 30,"), Menu = Source.find("{4, 2,"),
               Version = Source.find("{16, 1,");
  // This one check is enough: npos is the largest size_t, so any other missing entry fails one of
  // the strict comparisons below.
  ASSERT_NE(Version, std::string::npos);
  EXPECT_TRUE(Bitmap < Icon4 && Icon4 < Icon30 && Icon30 < Menu && Menu < Version);
  EXPECT_NE(Source.find("gnu::section(\".tavisk_version\")"), std::string::npos);
}

// The block's bytes as the source spells them.
static std::vector<unsigned> versionBlockBytes(const std::string &Source) {
  std::vector<unsigned> Bytes;
  size_t At = Source.find("VersionBlock[] = {");
  // The empty result makes the caller's size check fail.
  if (At == std::string::npos)
    return Bytes;
  const size_t End = Source.find('}', At);
  for (At = Source.find('{', At) + 1; At < End;) {
    size_t Used = 0;
    // Reads decimal only, so the source must spell the bytes that way. Used counts the characters
    // taken from At on, leading blanks included.
    Bytes.push_back(unsigned(std::stoul(Source.substr(At, End - At), &Used)));
    // A comma found beyond the closing brace puts At past End, which also ends the loop.
    At = Source.find(',', At + Used) + 1;
    // After a trailing comma only blanks remain before the brace; without this skip stoul would be
    // given no digits and throw.
    while (At < End && (Source[At] == ' ' || Source[At] == '\n'))
      ++At;
  }
  return Bytes;
}

TEST(TavrcTest, TheVersionBlockCarriesTheScriptsTranslation) {
  struct Case {
    const char *Script;
    std::vector<unsigned> Translation; // bytes 68-71: language, then code page, little-endian
  };
  // The first case takes the defaults, 0x0409 and 1200 (0x04B0, so B0 04). The last uses decimal
  // and puts the translation before the file version: 1041 is 0x0411, giving 11 04, and 932 is
  // 0x03A4, giving A4 03.
  const Case Cases[] = {
      {"version\n file 1.0.0.1\nend\n", {0x09, 0x04, 0xB0, 0x04}},
      {"version\n file 1.0.0.1\n translation 0x0411 1200\nend\n", {0x11, 0x04, 0xB0, 0x04}},
      {"version\n translation 1041 932\n file 1.0.0.1\nend\n", {0x11, 0x04, 0xA4, 0x03}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Script);
    const std::vector<unsigned> Bytes = versionBlockBytes(emitSource(parseScript(C.Script, Images), "v.tvrc", ""));
    // Fatal, because the slice below would otherwise run past the end of a short block.
    ASSERT_GE(Bytes.size(), 76u);
    EXPECT_EQ(std::vector<unsigned>(Bytes.begin() + 68, Bytes.begin() + 72), C.Translation);
  }
}

// Menus nest by recursion in the compiler and in the program that loads
// them: a limit keeps a runaway script from overflowing the stack.
static std::string nestedPopups(int Depth) {
  std::string Script = "menu 1\n";
  for (int I = 0; I < Depth; ++I)
    Script += "popup \"p\"\n";
  Script += "item \"x\" 100\n";
  for (int I = 0; I < Depth; ++I)
    Script += "end\n";
  // One more "end" than there are popups, to close the menu itself.
  return Script + "end\n";
}

TEST(TavrcTest, PopupsNestOnlySoDeep) {
  // Depth 32 is the last one allowed; emitting it as well takes the writer's recursion to the same
  // depth.
  Script Deepest = parseScript(nestedPopups(32), Images);
  ASSERT_EQ(Deepest.Menus.size(), 1u);
  EXPECT_NE(emitSource(Deepest, "m.tvrc", "").find("100"), std::string::npos);
  for (int Depth : {33, 100000}) {
    SCOPED_TRACE(Depth);
    try {
      parseScript(nestedPopups(Depth), Images);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError &E) {
      EXPECT_EQ(E.Line, 34) << E.what();
      EXPECT_NE(std::string(E.what()).find("nest deeper than 32"), std::string::npos) << E.what();
    }
  }
}

// Image files as the compiler reads them, from a real folder.
TEST(TavrcTest, AnImageThatIsNoFileIsAFaultOfTheScript) {
  // A writable array, since mkdtemp replaces the X's in place.
  char Pattern[] = "/tmp/tavrc-test-XXXXXX";
  ASSERT_NE(mkdtemp(Pattern), nullptr);
  const std::filesystem::path Folder = Pattern;
  // A directory with an image's name: it exists, yet must count as unreadable.
  std::filesystem::create_directory(Folder / "folder.png");
  {
    // The inner block closes the stream, so the bytes are on disk before the parser reads them.
    std::ofstream Png(Folder / "a.png", std::ios::binary);
    Png.write(reinterpret_cast<const char *>(TinyPng.data()), std::streamsize(TinyPng.size()));
  }
  const ReadFile Disk = [&](const std::string &Name) { return readFileBytes(Folder / Name); };
  // Shows that the reader works on a real file, so the faults below come from the names alone.
  EXPECT_EQ(parseScript("icon 1 \"a.png\"\n", Disk).Images.size(), 1u);
  const struct {
    const char *Script;
    const char *Message;
  } Cases[] = {
      {"icon 1 \"folder.png\"\n", "cannot read \"folder.png\""},
      {"bitmap 1 \"..\"\n", "cannot read \"..\""},
      {"toolbar 1 16 16 \"folder.png\"\nend\n", "cannot read \"folder.png\""},
      {"cursor 1 \"gone.png\" 0 0\n", "cannot read \"gone.png\""},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Script);
    try {
      parseScript(C.Script, Disk);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError &E) {
      EXPECT_EQ(E.Line, 1) << E.what();
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
  }
  std::filesystem::remove_all(Folder);
}

// A name's comment goes into the ids header, where it must stay a comment
// and leave the next definition alone.
TEST(TavrcTest, CommentsInTheIdsHeaderStayComments) {
  const struct {
    const char *Comment;
    const char *Written; // what follows "First = 1;"
  } Cases[] = {
      {"# plain", " // plain"},
      {"# saved under C:\\", " /* saved under C:\\ */"},
      {"# ends in \\\t", " /* ends in \\ */"},
      {"# C:\\*/ and \\", " /* C:\\* / and \\ */"},
      {"# one\rinline constexpr unsigned Injected = 9;", " // one inline constexpr unsigned Injected = 9;"},
      {"# bell\a and tab\tkept apart", " // bell  and tab kept apart"},
      {"#", ""},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Comment);
    Script S = parseScript(std::string("names\n First = 1 ") + C.Comment + "\n Second = 2\nend\n", Images);
    const std::string Header = emitHeader(S, "c.tvrc");
    // Matching from the newline before First to the one after Second pins both lines whole:
    // nothing may be added, and Second must still be a definition of its own.
    EXPECT_NE(Header.find(std::string("\ninline constexpr unsigned First = 1;") + C.Written +
                          "\ninline constexpr unsigned Second = 2;\n"),
              std::string::npos)
        << Header;
    EXPECT_EQ(Header.find('\r'), std::string::npos);
  }
}
