// The code-to-text table: every code of both lists with its module and text,
// the group indexes, and a text for every code the engine raises, in the
// list of the severity it is raised with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/mvenc/mvenc.h"
#include "codec/mvenc/result_texts.h"

namespace {

using namespace mvenc;

// Lookups take a word made of a severity and a code number; these two supply the severity part for
// the table and the tests below.
constexpr uint32_t E = MVENC_SEVERITY_ERROR, W = MVENC_SEVERITY_WARNING;

struct Row {
  uint32_t Word;
  const char *Module; // null: the table has no text for the word
  const char *Text;
};

// Read in both directions: the first test looks up each row, and the second searches the rows for
// each code in the lists. A code added to a list therefore needs a row here. Severity is part of
// the key, since one number can have two meanings: 10501 is "illegal picture type" as an error and
// "Vector out of Range" as a warning.
const Row Rows[] = {
    {E | 101, nullptr, nullptr},
    {E | 10201, "QUANT/IQUANT", "Illegal DC precision"},
    {E | 10202, "QUANT/IQUANT", "Illegal Number of Q-Matrix sets"},
    {E | 10203, "QUANT/IQUANT", "Cannot find User defined file."},
    {E | 10204, "QUANT/IQUANT", "Not enough User defined data."},
    {E | 10205, "QUANT/IQUANT", "Illegal Water Mark Code."},
    {E | 10401, "NLQ", "Illegal NLQ scale"},
    {E | 10402, "NLQ", "Illegal NLQ code"},
    {E | 10403, "NLQ", "Illegal case in NLQ table"},
    {E | 10501, "BSGEN", "illegal picture type"},
    {E | 10502, "BSGEN", "illegal VLC code request"},
    {E | 10503, "BSGEN", "illegal Frame Motion Type code request"},
    {E | 10601, "BUILD", "illegal picture type"},
    {E | 10801, "CODING", "Illegal DC precision"},
    {E | 10802, "CODING", "Illegal Number of Q-Matrix sets"},
    {E | 10803, "CODING", "Cannot find User defined file."},
    {E | 10804, "CODING", "Not enough User defined data."},
    {E | 10805, "CODING", "Illegal Water Mark Code."},
    {E | 10901, "CODEPATH", "No Code for this Processor"},
    {E | 11001, "TM5", "VbvBuffer Under Flow Too Much"},
    {E | 20101, "ENC", "Failed memory allocation."},
    {E | 20111, "ENC", "Failed input a frame."},
    {E | 20112, "ENC", "Overflow CC bufer."},
    {E | 20202, "Input", "Failed file open."},
    {E | 20203, "Input", "Failed file read."},
    {E | 20204, "Input", "Failed file write."},
    {E | 20205, "Input", "Failed file close."},
    {E | 20211, "Input", "This is not pictfile."},
    {E | 20212, "Input", "Unsupported format."},
    {E | 20213, "Input", "Illegal format."},
    {E | 20301, "Main", "Failed memory allocation"},
    {E | 20310, "Main", "Illegal Timecode"},
    {E | 20311, "Main", "No Parameter setting file"},
    {E | 20312, "Main", "Parameter File Syntax Error"},
    {E | 20313, "Main", "Illegal Picture Size"},
    {E | 20314, "Main", "Illegal Gop Structure or M number"},
    {E | 20315, "Main", "Illegal Copy B parameter"},
    {E | 20411, "ME", "Too narrow search window."},
    {E | 20412, "ME", "Too large search range."},
    {E | 20511, "Pic type/Reorder", "Unknown SC flag."},
    {E | 20512, "Pic type/Reorder", "Unsupported pic type."},
    {E | 20513, "Pic type/Reorder", "Unknown pic type."},
    {W | 10202, "QUANT/IQUANT", "Mismatch bit counter"},
    {W | 10501, "BSGEN", "Vector out of Range"},
    {W | 10601, "BUILD", "Motion Vector out of Range"},
    {W | 10801, "CODING", "Mismatch bit counter"},
    {W | 11001, "TM5", "VbvBuffer Under Flow"},
    {W | 11002, "TM5", "VbvBuffer Fatal Underflow"},
    {W | 20301, "Main", "Cannot change the Opt Level"},
    {W | 20302, "Main", "Illegal parameter combination"},
    // Numbers of one list looked up with the other severity, or with none.
    {E | 20302, nullptr, nullptr},
    {W | 20101, nullptr, nullptr},
    {W | 10201, nullptr, nullptr},
    {10201, nullptr, nullptr},
    {0x30000 | 10201, nullptr, nullptr},
    {E | 20399, nullptr, nullptr},
    {E | 12001, nullptr, nullptr},
};

TEST(ResultTexts, EveryCodeHasItsModuleAndText) {
  for (const Row &R : Rows) {
    SCOPED_TRACE(testing::Message() << "severity " << MVENC_RESULT_SEVERITY(R.Word) << " code "
                                    << MVENC_RESULT_CODE(R.Word));
    const ModuleCodes *Module = resultModule(R.Word);
    const char *Text = resultText(R.Word);
    // For a row without a module both lookups must return null, and the checks below, which
    // dereference Module, are skipped.
    if (!R.Module) {
      EXPECT_EQ(Module, nullptr);
      EXPECT_EQ(Text, nullptr);
      continue;
    }
    // Has to be an ASSERT, because the next line dereferences the pointer; a missing module ends
    // the test at this row.
    ASSERT_NE(Module, nullptr);
    EXPECT_STREQ(Module->Module, R.Module);
    EXPECT_STREQ(Text, R.Text);
    EXPECT_STREQ(resultText(R.Word | 0x01000000u), R.Text) << "the caller's source number is no part of the code";
  }
}

// The lists hold exactly the rows above: nothing more in either severity.
TEST(ResultTexts, TheListsHoldNothingElse) {
  for (const CodeGroup *Index : {ErrorGroups, WarningGroups}) {
    // The lists store bare numbers, so the severity comes from which index is being walked, and is
    // put back below to match the form of Row::Word.
    const uint32_t Severity = Index == ErrorGroups ? E : W;
    // Both loops run to a -1 entry. The group loop must test it before touching List, which is
    // null in the closing entry.
    for (const CodeGroup *G = Index; G->Group != -1; ++G)
      for (const CodeText *Pair = G->List->Codes; Pair->Code != -1; ++Pair) {
        SCOPED_TRACE(testing::Message() << G->List->Module << " " << Pair->Code);
        // Integer division drops the last two digits: 20313 / 100 * 100 gives 20300, the group of
        // that code.
        EXPECT_EQ(Pair->Code / 100 * 100, G->Group) << "a code in its own group";
        // A row counts only if it has a module. E | 20302 is in Rows with a null module, so 20302
        // turning up in the error list would still fail here.
        bool Listed = false;
        for (const Row &R : Rows)
          Listed = Listed || (R.Module && R.Word == (Severity | uint32_t(Pair->Code)));
        EXPECT_TRUE(Listed);
      }
  }
}

// The order is compared exactly and is not ascending: the 20000 groups come first, starting with
// 20400. A new group has to be placed at the same position in both indexes and in Order.
TEST(ResultTexts, BothIndexesListTheGroupsInOneOrder) {
  const std::vector<int32_t> Order = {20400, 20100, 20200, 20500, 20300, 10100, 10200, 10300,
                                      10400, 10500, 10600, 10700, 10800, 10900, 11000, -1};
  for (const CodeGroup *Index : {ErrorGroups, WarningGroups}) {
    std::vector<int32_t> Groups;
    // Declared outside the loop so that it still points at the closing entry afterwards, whose
    // number and null List are checked too.
    const CodeGroup *G = Index;
    for (; G->Group != -1; ++G) {
      Groups.push_back(G->Group);
      EXPECT_NE(G->List, nullptr);
    }
    Groups.push_back(G->Group);
    EXPECT_EQ(G->List, nullptr);
    EXPECT_EQ(Groups, Order);
  }
  // Groups whose modules raise nothing still name their module.
  EXPECT_STREQ(ErrorGroups[5].List->Module, "DCT/IDCT");
  // Position 5 is group 10100. Its list is just the closing entry, so walking it takes no steps,
  // and that entry's text is an empty string, not null.
  EXPECT_EQ(ErrorGroups[5].List->Codes[0].Code, -1);
  EXPECT_STREQ(ErrorGroups[5].List->Codes[0].Text, "");
}

// Each code the engine raises reads as what it is: an error in the error
// list, a warning in the warning list.
TEST(ResultTexts, EveryRaisedCodeHasATextOfItsSeverity) {
  // Written out by hand, so an error code newly raised by the engine is covered only once it is
  // added here.
  const uint32_t Errors[] = {
      MVENC_E_STATE,        MVENC_E_DC_PRECISION, MVENC_E_QMATRIX_SETS, MVENC_E_NLQ_SCALE,
      MVENC_E_VLC_REQUEST,  MVENC_E_OUTPUT_LIMIT, MVENC_E_ALLOC,        MVENC_E_CC_OVERFLOW,
      MVENC_E_STAGE_ALLOC,  MVENC_E_TIMECODE,     MVENC_E_PARAMETER_SYNTAX, MVENC_E_PICTURE_SIZE,
      MVENC_E_GOP,          MVENC_E_COPIES,       MVENC_E_SEARCH_RANGE, MVENC_E_SC_FLAG,
      MVENC_E_D_PICTURE,    MVENC_E_PICTURE_TYPE};
  for (uint32_t Code : Errors) {
    if (Code == MVENC_E_STATE)
      continue; // the one code without a text
    // The severity is or-ed in because a bare number finds nothing, as the row for plain 10201
    // shows. The lookup then searches the error list alone.
    EXPECT_NE(resultText(Code | E), nullptr) << "error " << Code;
  }
  // A code present only among the errors would fail here, just as W | 20101 has no text.
  for (uint32_t Code : {MVENC_W_VBV_UNDERFLOW, MVENC_W_VBV_FATAL_UNDERFLOW})
    EXPECT_NE(resultText(Code | W), nullptr) << "warning " << Code;
}

} // namespace
