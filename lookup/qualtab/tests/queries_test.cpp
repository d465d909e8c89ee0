// The answers of qualtab's tables and of the questions that combine them, on
// tables built in memory (no data files involved).
#include "lookup/qualtab/app.h"
#include "lookup/qualtab/guid_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace qualtab {
namespace {

// Fields without a parameter stay zero, because R is value-initialised before the six named ones
// are set.
QualtabQualityRow makeRow(int Tq, int Ssxq, int Detail, int Cq, int Mq, int Mux) {
  QualtabQualityRow R{};
  R.TapeQuality = Tq;
  R.SsxQuality = Ssxq;
  R.ContentsType_Detail = Detail;
  R.ContentsQuality = Cq;
  R.ModelQuality = Mq;
  R.MuxBitrate = Mux;
  return R;
}

// Naming the vector type keeps captions({}) an existing list with no entries. That differs from a
// list that was reset, which lookups report with a code of its own.
std::vector<QualtabCaption> captions(std::initializer_list<QualtabCaption> List) { return List; }

// Rows 0 to 5: grades VL, LP (MPEG-1), SP, HQ, SH (MPEG-2) and a row of an
// unknown grade 9 whose multiplex rate is 0. SsxQ of rows 0 to 2 disagrees with
// the fixed codes on purpose.
class QualtabQueries : public ::testing::Test {
protected:
  void SetUp() override {
    auto Q = std::make_unique<QualityContents>();
    // Contents qualities are 10 plus the row number and SsxQ codes 40 plus it, so an answer taken
    // from the wrong column shows up at once. Grades equal the row number for rows 0 to 4.
    Q->Rows = {makeRow(0, 40, 0, 10, 0, 1150000), makeRow(1, 41, 0, 11, 1, 2500000),
               makeRow(2, 42, 1, 12, 2, 4000000), makeRow(3, 43, 1, 13, 3, 6000000),
               makeRow(4, 44, 1, 14, 4, 8000000), makeRow(5, 45, 2, 15, 9, 0)};
    App.Quality->Contents = std::move(Q);

    auto M = std::make_unique<ModelContents>();
    M->RegionNo = 1;
    M->Regions = std::vector<int32_t>{1, 81, 44};
    // The first member is the default quality, 2. The list after it holds the recordable ones.
    M->RecTq = RecTqList{2, {0, 1, 2, 3, 4}};
    // ID 7 appears twice with different permits, so a lookup that took the last entry instead of
    // the first would be noticed.
    M->SimulConv = std::vector<SimulConvEntry>{{7, 1}, {8, 0}, {7, 0}};
    // Each row is a lowest and a highest contents quality, both inclusive, and a level. The second
    // and third rows overlap at 12 and 13, and 15 lies in none of them.
    M->Play = DecodeBlock{0, 0, {{10, 11, 1}, {12, 13, 2}, {12, 14, 3}}};
    // The levels run against those of the play block: contents quality 10 has play level 1 but
    // recording level 2, and 14 has 3 against 1. This lets the tests tell the two blocks apart.
    M->Rec = DecodeBlock{0, 0, {{10, 12, 2}, {13, 14, 1}}};
    App.Model->Contents = std::move(M);

    auto C = std::make_unique<CaptionContents>();
    auto &L = C->Lists;
    // Only TQ 3 has a caption of its own, so other tape qualities must go through their grade.
    L[size_t(CaptionList::TqShort)] = captions({{3, "HQ tape"}});
    L[size_t(CaptionList::TqLong)] = captions({});
    L[size_t(CaptionList::TqExp)] = captions({});
    L[size_t(CaptionList::MqShort)] =
        captions({{0, "VL"}, {1, "LP"}, {2, "SP"}, {3, "HQ"}, {4, "SH"}, {2, "SP again"}});
    L[size_t(CaptionList::MqLong)] = captions({{2, "Standard play"}});
    L[size_t(CaptionList::MqExp)] = captions({{2, "Explains SP"}});
    L[size_t(CaptionList::CqShort)] = captions({{14, "SH contents"}});
    L[size_t(CaptionList::CqLong)] = captions({});
    L[size_t(CaptionList::CqExp)] = captions({});
    // Region 1 is listed twice with different names, and region 81 has no name although the model
    // lists it.
    L[size_t(CaptionList::Region)] =
        captions({{1, "USA"}, {44, "United Kingdom"}, {1, "United States"}});
    App.Captions->Contents = std::move(C);
  }

  // Dereferences the contents, so it must not be called once a test has reset App.Model->Contents.
  ModelContents &model() { return *App.Model->Contents; }

  // The test framework builds a new fixture for each test, so a test may clear or drop tables
  // without restoring them.
  CQualtabApp App;
};

// With six rows the valid numbers are 0 to 5, so 6 and -1 probe both edges. A table without rows
// and a table without contents are different failures, which is why the rows are cleared before
// the contents are dropped.
TEST_F(QualtabQueries, RowLookupRejectsEveryNumberOutsideTheTable) {
  const QualtabQualityRow *Row = nullptr;
  EXPECT_EQ(App.Quality->row(3, &Row), 0);
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->MuxBitrate, 6000000);
  EXPECT_EQ(App.Quality->row(6, &Row), QUALTAB_E_BAD_TQ);
  EXPECT_EQ(App.Quality->row(-1, &Row), QUALTAB_E_BAD_TQ);
  EXPECT_EQ(App.Quality->LastResult, QUALTAB_E_BAD_TQ);

  App.Quality->Contents->Rows.clear();
  EXPECT_EQ(App.Quality->row(0, &Row), QUALTAB_E_QUALITY_NO_ROWS);
  App.Quality->Contents.reset();
  EXPECT_EQ(App.Quality->row(0, &Row), QUALTAB_E_QUALITY_EMPTY);
  EXPECT_EQ(App.Quality->rowCount(), QUALTAB_E_QUALITY_EMPTY);
}

// Conversions between two outer families go through the tape quality. SsxQ 146 becomes TQ 1 by its
// fixed code, and row 1 then gives CQ 11. MQ 0 becomes TQ 0 and then SsxQ 5, the fixed code, not
// the 40 in the row. The way back is not always the inverse: SsxQ 40 finds TQ 0 by its row, yet TQ
// 0 gives 5.
TEST_F(QualtabQueries, ConversionsBetweenCodeFamilies) {
  using Fn = QualtabResult (CQualtabApp::*)(int);
  struct Case {
    const char *Name;
    Fn Convert;
    int Arg;
    QualtabResult Want;
  };
  // The error belongs to the step that fails. The legacy SsxQ 3 yields the unknown tape quality,
  // for which no row exists, so going on to CQ or MQ reports that search's code. A bad grade is
  // passed on unchanged by the conversion to SsxQ.
  const Case Cases[] = {
      // Fixed codes win over the rows.
      {"TQ0 to SsxQ", &CQualtabApp::tqToSsxq, 0, 5},
      {"TQ1 to SsxQ", &CQualtabApp::tqToSsxq, 1, 8},
      {"TQ2 to SsxQ", &CQualtabApp::tqToSsxq, 2, 2},
      {"TQ3 to SsxQ", &CQualtabApp::tqToSsxq, 3, 43},
      {"TQ9 to SsxQ", &CQualtabApp::tqToSsxq, 9, QUALTAB_E_NO_TQ_FOR_SSXQ},
      {"TQ4 to CQ", &CQualtabApp::tqToCq, 4, 14},
      {"TQ9 to CQ", &CQualtabApp::tqToCq, 9, QUALTAB_E_NO_ROW_CQ},
      {"TQ3 to MQ", &CQualtabApp::tqToMq, 3, 3},
      {"TQ9 to MQ", &CQualtabApp::tqToMq, 9, QUALTAB_E_NO_TQ_FOR_MQ},
      {"SsxQ 1 legacy", &CQualtabApp::ssxqToTq, 1, QUALTAB_TQ_UNKNOWN},
      {"SsxQ 3 legacy", &CQualtabApp::ssxqToTq, 3, QUALTAB_TQ_UNKNOWN},
      {"SsxQ 4 legacy", &CQualtabApp::ssxqToTq, 4, QUALTAB_TQ_UNKNOWN},
      {"SsxQ 147", &CQualtabApp::ssxqToTq, 147, 2},
      {"SsxQ 6", &CQualtabApp::ssxqToTq, 6, 0},
      {"SsxQ 145", &CQualtabApp::ssxqToTq, 145, 0},
      {"SsxQ 146", &CQualtabApp::ssxqToTq, 146, 1},
      {"SsxQ 7", &CQualtabApp::ssxqToTq, 7, 1},
      {"SsxQ 44 by row", &CQualtabApp::ssxqToTq, 44, 4},
      {"SsxQ 40 by row", &CQualtabApp::ssxqToTq, 40, 0},
      {"SsxQ 99", &CQualtabApp::ssxqToTq, 99, QUALTAB_E_NO_ROW_TQ},
      {"SsxQ 3 to CQ", &CQualtabApp::ssxqToCq, 3, QUALTAB_E_NO_ROW_CQ},
      {"SsxQ 146 to CQ", &CQualtabApp::ssxqToCq, 146, 11},
      {"SsxQ 43 to MQ", &CQualtabApp::ssxqToMq, 43, 3},
      {"SsxQ 3 to MQ", &CQualtabApp::ssxqToMq, 3, QUALTAB_E_NO_TQ_FOR_MQ},
      {"CQ 13 to TQ", &CQualtabApp::cqToTq, 13, 3},
      {"CQ 99 to TQ", &CQualtabApp::cqToTq, 99, QUALTAB_E_NO_ROW_TQ},
      {"MQ 3 to TQ", &CQualtabApp::mqToTq, 3, 3},
      {"MQ 7 to TQ", &CQualtabApp::mqToTq, 7, QUALTAB_E_BAD_MQ},
      {"MQ -1 to TQ", &CQualtabApp::mqToTq, -1, QUALTAB_E_BAD_MQ},
      {"MQ 0 to SsxQ", &CQualtabApp::mqToSsxq, 0, 5},
      {"MQ 4 to SsxQ", &CQualtabApp::mqToSsxq, 4, 44},
      {"MQ 5 to SsxQ", &CQualtabApp::mqToSsxq, 5, QUALTAB_E_BAD_MQ},
  };
  for (const Case &C : Cases)
    EXPECT_EQ((App.*C.Convert)(C.Arg), C.Want) << C.Name;
}

// Only conversions that need a row fail here. SsxQ 99 has no fixed code, so it reaches the missing
// table, and the application object keeps that failure in its own LastResult.
TEST_F(QualtabQueries, ConversionsReportAnEmptyQualityTable) {
  App.Quality->Contents->Rows.clear();
  EXPECT_EQ(App.tqToCq(3), QUALTAB_E_QUALITY_NO_ROWS);
  EXPECT_EQ(App.mqToTq(2), QUALTAB_E_QUALITY_NO_ROWS);
  EXPECT_EQ(App.tqToSsxq(1), 8); // fixed, needs no row
  App.Quality->Contents.reset();
  EXPECT_EQ(App.ssxqToTq(99), QUALTAB_E_QUALITY_EMPTY);
  EXPECT_EQ(App.LastResult, QUALTAB_E_QUALITY_EMPTY);
}

// Recordable holds tape qualities, and the row of each one tells its grade. An exact grade wins
// over a neighbour listed earlier: for grade 4 among 5, 3 and 4, TQ 5 has grade 9, TQ 3 is only a
// neighbour, and TQ 4 is the answer. The default is returned even when the list does not contain
// it, as for grade 2 among {0}.
TEST_F(QualtabQueries, GradeWithoutRecordableQualityFallsBackToANeighbour) {
  struct Case {
    std::vector<int32_t> Recordable;
    int Mq;
    QualtabResult Want;
  };
  const Case Cases[] = {
      {{1, 3}, 2, 3},    // SP tries HQ first
      {{1}, 2, 1},       // then LP
      {{0}, 2, 2},       // neither: the default quality (2)
      {{4}, 3, 4},       // HQ tries SH
      {{3}, 4, 3},       // SH tries HQ
      {{1}, 0, 1},       // VL tries LP
      {{0}, 1, 0},       // LP tries VL
      {{2}, 0, 2},       // VL does not try SP: default
      {{5, 3, 4}, 4, 4}, // a recordable quality of no grade is skipped
      {{9, 3}, 3, 3},    // as is one without a row
      {{}, 1, 2},
  };
  for (const Case &C : Cases) {
    // Replaces the list only, so the default quality stays 2 in each case.
    model().RecTq->Qualities = C.Recordable;
    EXPECT_EQ(App.mqToTq(C.Mq), C.Want) << "grade " << C.Mq << " among " << C.Recordable.size();
  }
  // The list goes first, because model() cannot be used after the contents are gone.
  model().RecTq.reset();
  EXPECT_EQ(App.mqToTq(2), QUALTAB_E_NO_RECTQ_LIST);
  App.Model->Contents.reset();
  EXPECT_EQ(App.mqToTq(2), QUALTAB_E_MODEL_EMPTY);
}

TEST_F(QualtabQueries, CaptionsFallBackFromTapeAndContentsQuality) {
  struct Case {
    CodeFamily Family;
    CaptionKind Kind;
    int Code;
    QualtabResult Want;
    const char *Text; // expected buffer; "~" when left alone
  };
  // A tape quality without a caption takes the one of its grade: TQ 4 is not in the short TQ list,
  // row 4 has grade 4, and the short MQ list gives "SH". A contents quality goes one step only: CQ
  // 12 leads to TQ 2, which has no short caption, and the search ends with -164 although grade 2
  // has "SP".
  const Case Cases[] = {
      {CodeFamily::Mq, CaptionKind::Short, 2, 0, "SP"}, // first of two entries
      {CodeFamily::Mq, CaptionKind::Long, 2, 0, "Standard play"},
      {CodeFamily::Mq, CaptionKind::Exp, 2, 0, "Explains SP"},
      {CodeFamily::Mq, CaptionKind::Short, 7, -161, "~"},
      {CodeFamily::Mq, CaptionKind::Long, 3, -162, "~"},
      {CodeFamily::Mq, CaptionKind::Exp, 3, -163, "~"},
      {CodeFamily::Tq, CaptionKind::Short, 3, 0, "HQ tape"},
      {CodeFamily::Tq, CaptionKind::Short, 4, 0, "SH"},        // via MQ 4
      {CodeFamily::Tq, CaptionKind::Long, 2, 0, "Standard play"},
      {CodeFamily::Tq, CaptionKind::Long, 4, -162, "~"},       // MQ list's code
      {CodeFamily::Tq, CaptionKind::Short, 5, -161, "~"},      // grade 9 has none
      {CodeFamily::Tq, CaptionKind::Short, 9, -151, "~"},      // no row for TQ 9
      {CodeFamily::Cq, CaptionKind::Short, 14, 0, "SH contents"},
      {CodeFamily::Cq, CaptionKind::Short, 13, 0, "HQ tape"},  // via TQ 3
      {CodeFamily::Cq, CaptionKind::Short, 12, -164, "~"},     // no step on to MQ
      {CodeFamily::Cq, CaptionKind::Short, 99, -152, "~"},
  };
  for (const Case &C : Cases) {
    // Set afresh for each case, so a failure that writes an empty string or part of a caption is
    // told from one that leaves the buffer alone.
    char Buf[QUALTAB_EXP_SIZE] = "~";
    EXPECT_EQ(App.caption(C.Family, C.Kind, C.Code, Buf), C.Want) << C.Code;
    EXPECT_STREQ(Buf, C.Text) << C.Code;
  }
}

TEST_F(QualtabQueries, MissingCaptionListsHaveTheirOwnCodes) {
  // Each lookup reads only its own list, so dropping them one after the
  // other shows each list's code.
  for (size_t I = 0; I < CaptionListCount; ++I) {
    App.Captions->Contents->Lists[I].reset();
    char Buf[QUALTAB_EXP_SIZE] = "~";
    // The expected code follows from the position in CaptionList: list 0 gives -90 and list 3
    // gives -93. Reordering the enumeration therefore changes the codes that callers see.
    EXPECT_EQ(App.Captions->lookup(CaptionList(I), 1, Buf), -90 - int(I)) << I;
    EXPECT_STREQ(Buf, "~");
  }
  App.Captions->Contents.reset();
  char Buf[8];
  EXPECT_EQ(App.countryName(Buf, 1), QUALTAB_E_CAPTION_EMPTY);
}

// Unlike the quality captions, where the first of two equal entries wins, region 1 takes the later
// name.
TEST_F(QualtabQueries, RegionNameIsTheLastEntryWithTheNumber) {
  char Buf[QUALTAB_REGION_NAME_SIZE] = "~";
  EXPECT_EQ(App.countryName(Buf, 1), 0);
  EXPECT_STREQ(Buf, "United States");
  EXPECT_EQ(App.countryName(Buf, 44), 0);
  EXPECT_STREQ(Buf, "United Kingdom");
  // Region 81 has no entry, so the buffer must still hold the name from the call before.
  EXPECT_EQ(App.countryName(Buf, 81), QUALTAB_E_NO_REGION_NAME);
  EXPECT_STREQ(Buf, "United Kingdom");
}

TEST_F(QualtabQueries, QualityCaptionsNameTheMpegTypeAndOptionallyTheRate) {
  struct Case {
    CodeFamily Family;
    bool WithType;
    int Code;
    QualtabResult Want;
    const char *Text;
  };
  // The text joins a caption, the MPEG type and, if asked for, the rate. For MQ 1 the caption is
  // "LP", the grade leads to TQ 1, and that row has detail 0 and rate 2500000, giving "LP MPEG1
  // 2Mbps". Rows with detail 1 give MPEG2. The caption falls back as usual, so TQ 2 shows "SP".
  const Case Cases[] = {
      {CodeFamily::Mq, false, 1, 0, "LP MPEG1"},
      {CodeFamily::Mq, true, 1, 0, "LP MPEG1 2Mbps"},
      {CodeFamily::Mq, true, 0, 0, "VL MPEG1 1.1Mbps"},
      {CodeFamily::Mq, true, 4, 0, "SH MPEG2 8Mbps"},
      {CodeFamily::Tq, false, 3, 0, "HQ tape MPEG2"},
      {CodeFamily::Tq, true, 2, 0, "SP MPEG2 4Mbps"},
      {CodeFamily::Cq, true, 14, 0, "SH contents MPEG2 8Mbps"},
      {CodeFamily::Tq, false, 9, -151, "~"},
      {CodeFamily::Mq, false, 7, -161, "~"},
  };
  for (const Case &C : Cases) {
    char Buf[QUALTAB_QUALITY_CAPTION_SIZE] = "~";
    EXPECT_EQ(App.qualityCaption(C.Family, C.WithType, C.Code, Buf), C.Want) << C.Text;
    EXPECT_STREQ(Buf, C.Text);
  }
}

TEST_F(QualtabQueries, QualityCaptionOfAGradeWithoutRowReportsTheRowSearch) {
  // Grade LP maps to the default quality 7, which has no row.
  model().RecTq = RecTqList{7, {}};
  // The caption "LP" does exist, so the unchanged buffer shows that nothing is written before the
  // row is found.
  char Buf[QUALTAB_QUALITY_CAPTION_SIZE] = "~";
  EXPECT_EQ(App.qualityCaption(CodeFamily::Mq, false, 1, Buf), QUALTAB_E_NO_ROW_TQ);
  EXPECT_STREQ(Buf, "~");
}

// Below 100000 the kilobits are cut, so 99999 gives 99. From there megabits show one decimal, and
// from 1900000 none. Megabits are rounded, not cut: 1899999 gives 1.9 and 2600000 gives 3, while
// the exact half 2500000 goes down to 2.
TEST(QualtabBitRateText, ShowsKilobitsTenthsAndWholeMegabits) {
  struct Case {
    int32_t Rate;
    const char *Text;
  } const Cases[] = {
      {0, "0Kbps"},          {64000, "64Kbps"},      {99999, "99Kbps"},
      {100000, "0.1Mbps"},   {1150000, "1.1Mbps"},   {1899999, "1.9Mbps"},
      {1900000, "2Mbps"},    {1999999, "2Mbps"},     {2500000, "2Mbps"},
      {2600000, "3Mbps"},    {15000000, "15Mbps"},   {2147483647, "2147Mbps"},
  };
  for (const Case &C : Cases) {
    char Buf[16];
    bitRateText(C.Rate, Buf);
    EXPECT_STREQ(Buf, C.Text) << C.Rate;
  }
}

// The argument is a tape quality, which its row turns into the contents quality to search for. TQ
// 3 becomes CQ 13 and gets level 2. TQ 5 becomes CQ 15, which no border row contains. TQ 9 fails
// earlier, for want of a row.
TEST_F(QualtabQueries, DecodeLevelOfTheFirstBorderRowContainingTheContentsQuality) {
  EXPECT_EQ(App.decodeLevel(0), 1);
  EXPECT_EQ(App.decodeLevel(1), 1);
  EXPECT_EQ(App.decodeLevel(3), 2); // rows 2 and 3 both contain CQ 13: the first wins
  EXPECT_EQ(App.decodeLevel(4), 3);
  EXPECT_EQ(App.decodeLevel(5), QUALTAB_E_NO_PLAY_LEVEL);
  EXPECT_EQ(App.decodeLevel(9), QUALTAB_E_NO_ROW_CQ);
  model().Play.reset();
  EXPECT_EQ(App.decodeLevel(0), QUALTAB_E_NO_PLAY_BLOCK);
}

TEST_F(QualtabQueries, DecodeLevelWhileRecordingFollowsTheVariableMode) {
  // Play TQ 4 (level 3) while recording TQ 0 (recording level 2).
  struct Case {
    int32_t Mode;
    // Mode 1 answers with the play level 3, and the other modes tried, among them the unlisted 7,
    // with the smaller of 3 and 2.
    QualtabResult Want;
  } const Cases[] = {{1, 3}, {2, 2}, {0, 2}, {7, 2}};
  for (const Case &C : Cases) {
    model().Rec->VariableMode = C.Mode;
    EXPECT_EQ(App.decodeLevelWhenRecording(4, 0), C.Want) << C.Mode;
  }
  model().Rec->VariableMode = 0;
  EXPECT_EQ(App.decodeLevelWhenRecording(0, 4), 1); // min(1, 1)

  // A quality without multiplex rate answers 0 before any level is sought,
  // even with the blocks gone.
  model().Play.reset();
  model().Rec.reset();
  EXPECT_EQ(App.decodeLevelWhenRecording(5, 0), 0);
  EXPECT_EQ(App.decodeLevelWhenRecording(0, 5), 0);
  // Both rows are looked up before the blocks, so a missing row is reported even with the blocks
  // gone.
  EXPECT_EQ(App.decodeLevelWhenRecording(9, 0), QUALTAB_E_NO_ROW_TQ);
  EXPECT_EQ(App.decodeLevelWhenRecording(0, 9), QUALTAB_E_NO_ROW_TQ);
  // Both blocks are missing here, and the play block's code shows that it is consulted first.
  EXPECT_EQ(App.decodeLevelWhenRecording(0, 4), QUALTAB_E_NO_PLAY_BLOCK);
}

TEST_F(QualtabQueries, RecordingDecodeLevelHasItsOwnNotFoundCode) {
  // Recording TQ 4 means CQ 14, outside the only row left, while the play side still finds level 1
  // for TQ 0.
  model().Rec->Rows = {{10, 10, 2}};
  EXPECT_EQ(App.decodeLevelWhenRecording(0, 4), QUALTAB_E_NO_REC_LEVEL);
}

TEST_F(QualtabQueries, ModelListsAnswerByIndexWithinTheirCount) {
  // Refers to the table object and not to its contents, so it stays valid after the contents are
  // reset below.
  ModelInfoTbl &M = *App.Model;
  EXPECT_EQ(M.regionCount(), 3);
  EXPECT_EQ(M.regionAt(1), 81);
  EXPECT_EQ(M.regionAt(3), QUALTAB_E_BAD_REGION_INDEX);
  EXPECT_EQ(M.regionAt(-1), QUALTAB_E_BAD_REGION_INDEX);
  EXPECT_EQ(M.recTqAt(4), 4);
  EXPECT_EQ(M.recTqAt(5), QUALTAB_E_BAD_RECTQ_INDEX);
  EXPECT_EQ(M.defaultTq(), 2);
  EXPECT_EQ(M.simulConvPermit(7), 1); // the first entry with the ID
  EXPECT_EQ(M.simulConvPermit(8), 0);
  EXPECT_EQ(M.simulConvPermit(9), QUALTAB_E_NO_SIMULCONV);

  model().Regions.reset();
  model().SimulConv.reset();
  EXPECT_EQ(M.regionCount(), QUALTAB_E_NO_REGION_LIST);
  EXPECT_EQ(M.regionAt(0), QUALTAB_E_NO_REGION_LIST);
  EXPECT_EQ(M.simulConvPermit(7), QUALTAB_E_NO_SIMULCONV_LIST);
  App.Model->Contents.reset();
  EXPECT_EQ(M.regionAt(0), QUALTAB_E_MODEL_EMPTY);
  EXPECT_EQ(M.colorStandard(), QUALTAB_E_MODEL_EMPTY);
}

// A model standard other than 0 wins: 0x10 stays 0x10 for region 81, which alone would give 0x2.
// Regions 86 and 0 have no standard and answer 0, which is not an error code.
TEST_F(QualtabQueries, ColorStandardComesFromTheModelOrElseTheRegion) {
  struct Case {
    int32_t ModelStandard;
    int32_t Region;
    QualtabResult Want;
  } const Cases[] = {
      {0, 1, 0x1},       {0, 63, 0x1},     {0, 81, 0x2},      {0, 49, 0x10},
      {0, 390, 0x10},    {0, 40, 0x20},    {0, 44, 0x100},    {0, 54, 0x400},
      {0, 30, 0x1000},   {0, 36, 0x2000},  {0, 33, 0x40000},  {0, 86, 0},
      {0, 0, 0},         {0x10, 81, 0x10},
  };
  for (const Case &C : Cases) {
    model().ColorStandard = C.ModelStandard;
    model().RegionNo = C.Region;
    EXPECT_EQ(App.Model->colorStandard(), C.Want) << C.Region;
  }
}

} // namespace
} // namespace qualtab

namespace qualtab {
namespace {

TEST(QualtabUuidText, ParsesOnlyTheUnbracedForm) {
  GUID G{};
  ASSERT_TRUE(parseUuidText("6b0e2f4a-91c3-4d5e-8f7a-0123456789AB", &G));
  EXPECT_EQ(G.Data1, 0x6b0e2f4au);
  EXPECT_EQ(G.Data2, 0x91c3);
  EXPECT_EQ(G.Data3, 0x4d5e);
  // The last two groups are kept byte by byte in the order of the text, while the first three are
  // read as numbers.
  const uint8_t Tail[8] = {0x8f, 0x7a, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab};
  EXPECT_EQ(0, memcmp(G.Data4, Tail, 8));

  const char *Bad[] = {
      "{6b0e2f4a-91c3-4d5e-8f7a-0123456789ab}", // braces
      "6b0e2f4a-91c3-4d5e-8f7a-0123456789a",    // short
      "6b0e2f4a-91c3-4d5e-8f7a-0123456789abc",  // long
      "6b0e2f4a 91c3-4d5e-8f7a-0123456789ab",   // wrong separator
      "6b0e2f4a-91c3-4d5e-8f7a-0123456789ag",   // not hex
      "",
  };
  for (const char *Text : Bad) {
    // Filled beforehand to show that a refused text leaves the first field alone. The text ending
    // in g is wrong only in its last digit, so the parser must not store that field before it has
    // checked everything.
    GUID Untouched{1, 2, 3, {4}};
    EXPECT_FALSE(parseUuidText(Text, &Untouched)) << Text;
    EXPECT_EQ(Untouched.Data1, 1u);
  }
}

} // namespace
} // namespace qualtab
