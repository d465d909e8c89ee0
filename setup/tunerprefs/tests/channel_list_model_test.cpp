// The channel list dialog's rules over a real channel table and a scripted
// capture component: rows per country, the entry limit, Add, Edit, Delete,
// Up and Down, previews, and what OK refuses.
#include "setup/tunerprefs/channel_list_model.h"

#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/prefs_fixture.h"

#include "lookup/chandb/chandb.h"

namespace tunerprefs {
namespace {

using test::Heard;

// The models here are built over the fixture's App, so a test writes its table and settings first,
// loads them with loadCall() or otherCountry(), and only then makes a model.
class ChannelList : public test::PrefsFixture {
protected:
  // Country 49, band 0, channels Low to High, the tuner's range 48.25-855.25 MHz.
  void otherCountry(int Low, int High) {
    // Both ends of the range must be stored before loadCall() runs below, since the model's limits
    // and previews follow from what App has loaded. For the same reason a test writes its table
    // before calling this.
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch min", DWORD(Low));
    setDword(std::string(areatables::ChannelRangeKey) + "\\49\\0", "ch max", DWORD(High));
    loadCall(49);
  }
  std::vector<uint16_t> ids() const {
    std::vector<uint16_t> Ids;
    for (const ChannelEntry &E : App.channels())
      Ids.push_back(E.ChannelId);
    return Ids;
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> Texts;
    for (const ChannelEntry &E : App.channels())
      Texts.push_back(E.Caption);
    return Texts;
  }
  // An editor that answers OK after changing the copy, or Cancel.
  static ChannelListModel::EntryEditor editor(std::function<void(ChannelEntry &)> Change) {
    // Change is captured by value, so the editor may outlive the argument it was made from. An
    // empty function, as from editor(nullptr), returns false before touching the entry and stands
    // for Cancel.
    return [Change](ChannelEntry &E) {
      if (!Change)
        return false;
      Change(E);
      return true;
    };
  }
};

TEST_F(ChannelList, ColumnsAndChannelTextsPerCountry) {
  // Going by the expected rows, a line's first field is the button, the fourth tells cable (1) and
  // external inputs (100) from plain channels, and the fifth is the channel number. So 0,1,0,1,13
  // reads C13, and the Video line has a blank channel.
  table("4,1,0,0,4,NHK,\n0,1,0,1,13,Cable,\n3,0,0,100,0,Video,\n");
  loadCall(81);
  ChannelListModel Plain(App);
  ASSERT_EQ(Plain.columns().size(), 2u);
  EXPECT_EQ(Plain.columns()[1].Width, 190);
  EXPECT_EQ(Plain.rowTexts(0), (std::vector<std::string>{"4", "NHK"}));
  EXPECT_EQ(Plain.rowTexts(1), (std::vector<std::string>{"C13", "Cable"}));
  EXPECT_EQ(Plain.rowTexts(2), (std::vector<std::string>{" ", "Video"}));
  EXPECT_EQ(Plain.entryTemplate(), IddChannelEntry);

  irReceiver(1);
  // The receiver flag is loaded into App on its own, and the channels already loaded stay. The new
  // model then puts the button column between channel and name, where a button of 0 shows as a
  // blank.
  App.LoadIrReceiverFlag();
  ChannelListModel WithButtons(App);
  const auto Columns = WithButtons.columns();
  ASSERT_EQ(Columns.size(), 3u);
  EXPECT_EQ(Columns[1].TitleId, IdsColumnButton);
  EXPECT_EQ(Columns[2].Width, 110);
  EXPECT_EQ(WithButtons.rowTexts(0), (std::vector<std::string>{"4", "4", "NHK"}));
  EXPECT_EQ(WithButtons.rowTexts(1), (std::vector<std::string>{"C13", " ", "Cable"}));
  EXPECT_EQ(WithButtons.entryTemplate(), IddChannelEntryWithButton);
}

TEST_F(ChannelList, AddStopsAtTheRangeOrTheTableLimit) {
  std::string Lines;
  // Channels 21 to 69 are 49 in number and the expected limit is one more, 50. These fifty lines,
  // 21 to 70, reach it exactly, so Add must already be off.
  for (int C = 21; C <= 70; ++C)
    Lines += std::to_string(C) + ",0,0,0," + std::to_string(C) + ",Ch,\n";
  table(Lines);
  otherCountry(21, 69);
  ChannelListModel Model(App);
  EXPECT_EQ(Model.maxChannelCount(), 50u);
  EXPECT_FALSE(Model.addEnabled());
  bool Asked = false;
  // This editor would answer OK if it were called. Asked staying false shows that add() gives up
  // at the limit before the editor opens, even when the caller has not looked at addEnabled().
  Model.add([&](ChannelEntry &) { return Asked = true; });
  EXPECT_FALSE(Asked);
  EXPECT_EQ(App.channels().size(), 50u);

  // A range wider than the table's 128 lines stops at 128, not at save.
  otherCountry(1, 200);
  EXPECT_EQ(ChannelListModel(App).maxChannelCount(), 128u);
  loadCall(1);
  EXPECT_EQ(ChannelListModel(App).maxChannelCount(), 128u);
}

TEST_F(ChannelList, StartSelectsTheChannelOfBeforeAndPreviewsItsFrequency) {
  table("21,0,0,0,21,A,\n22,0,0,0,22,B,\n");
  // Fine tunes are values in hertz, named by channel number under a key for country and band. This
  // one must be stored before otherCountry() loads the channels, or row 1 would carry the range's
  // lowest frequency.
  setDword(areatables::fineTuneSubkey(49, 0), "22", 479250000);
  otherCountry(21, 69);
  App.setChannelOfBefore(22);
  ChannelListModel Model(App);
  // start() finds the row of channel 22 and previews it at once: the input is switched first, then
  // the frequency is set, and a single TuningDone is heard.
  Model.start();
  EXPECT_EQ(Model.selection(), std::vector<int>{1});
  EXPECT_TRUE(Model.rowButtonsEnabled());
  EXPECT_EQ(Capture.Log, (std::vector<std::string>{"SetInputIndex 1", "put_VideoFrequency 479250000"}));
  EXPECT_EQ(Heard, std::vector<LPARAM>{TuningDone});

  // A channel without a stored frequency previews the range's lowest.
  Capture.Log.clear();
  Model.setSelection({0});
  Model.click();
  EXPECT_EQ(Capture.Log.back(), "put_VideoFrequency 48250000");

  // Japan tunes the channel itself, and only when it is not shown already.
  table("4,1,0,0,4,NHK,\n6,1,0,0,6,TBS,\n");
  loadCall(81);
  // The tuner already shows channel 4, so start() selects its row but sends nothing. The click on
  // row 1 asks for channel 6, which differs, and gives one call.
  Capture.CurrentChannel = 4;
  App.setChannelOfBefore(4);
  ChannelListModel Japan(App);
  Japan.start();
  EXPECT_EQ(Japan.selection(), std::vector<int>{0});
  EXPECT_TRUE(Capture.Log.empty());
  Japan.setSelection({1});
  Japan.click();
  EXPECT_EQ(Capture.Log, std::vector<std::string>{"SetTVChannel 6"});
}

TEST_F(ChannelList, AddPlacesTheEntryByCountry) {
  struct Case {
    int Country;
    std::vector<int> Selection;
    uint16_t NewId;
    std::vector<std::string> Captions;
    std::vector<int> SelectedAfter;
  } Cases[] = {
      // Other countries sort among tuner channels, passing external inputs over.
      {49, {}, 23, {"A", "V", "New", "C"}, {2}},
      // Japan and the United States append, or insert before the first of
      // several selected rows; the first selected index stays selected.
      {81, {}, 1, {"A", "V", "C", "New"}, {0}},
      {81, {2}, 1, {"A", "V", "C", "New"}, {2}},
      {81, {1, 2}, 1, {"A", "New", "V", "C"}, {1}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Country);
    table("21,0,0,0,21,A,\n0,0,0,100,0,V,\n25,0,0,0,25,C,\n");
    if (C.Country == 49)
      otherCountry(21, 69);
    else
      loadCall(C.Country);
    ChannelListModel Model(App);
    Model.setSelection(C.Selection);
    Model.add(editor([&](ChannelEntry &E) {
      // A NewId of 1 marks the cases that keep the channel the model proposed, where only caption
      // and place matter. Country 49 takes 23, which belongs between 21 and 25, so the entry lands
      // behind V at index 2.
      E.ChannelId = C.NewId == 1 ? E.ChannelId : C.NewId;
      E.Caption = "New";
    }));
    EXPECT_EQ(captions(), C.Captions);
    EXPECT_EQ(Model.selection(), C.SelectedAfter);
    EXPECT_FALSE(App.editing());
  }
}

TEST_F(ChannelList, NewEntriesTakeTheSelectedChannelAndTheModelsDefaults) {
  table("21,0,0,0,21,A,\n");
  otherCountry(21, 69);
  ChannelListModel Model(App);
  // With no row selected the proposed channel is 1; with row 0 selected it is that row's 21.
  // Nothing else is copied from the row: its caption A does not appear in the new entry.
  EXPECT_EQ(Model.newEntry().ChannelId, 1);
  Model.setSelection({0});
  const ChannelEntry E = Model.newEntry();
  EXPECT_EQ(E.ChannelId, 21);
  EXPECT_EQ(E.Button, 0);
  EXPECT_EQ(E.Kind, 0);
  EXPECT_EQ(E.FineTune, 0u);
  EXPECT_TRUE(E.Caption.empty());
  // Cancel changes nothing.
  Model.add(editor(nullptr));
  EXPECT_EQ(App.channels().size(), 1u);
  // The default Kind depends on the loaded country, 0 for 49 and 3 for 1.
  loadCall(1);
  EXPECT_EQ(ChannelListModel(App).newEntry().Kind, 3);
}

TEST_F(ChannelList, EditResortsAChangedChannelAndKeepsAnUnchangedOnesPlace) {
  table("21,0,0,0,21,A,\n22,0,0,0,22,B,\n0,0,0,100,0,V,\n30,0,0,0,30,C,\n");
  otherCountry(21, 69);
  ChannelListModel Model(App);
  Model.setSelection({0});
  // Channel 21 becomes 40, so the entry leaves row 0 for row 3, behind 30, and the selection
  // follows it. The external input, whose id reads 102, keeps its place between 22 and 30.
  Model.edit(editor([](ChannelEntry &E) { E.ChannelId = 40; }));
  EXPECT_TRUE(App.editing());
  EXPECT_EQ(ids(), (std::vector<uint16_t>{22, 102, 30, 40}));
  EXPECT_EQ(Model.selection(), std::vector<int>{3});
  Model.edit(editor([](ChannelEntry &E) { E.Caption = "Renamed"; }));
  EXPECT_EQ(captions(), (std::vector<std::string>{"B", "V", "C", "Renamed"}));
  EXPECT_EQ(Model.selection(), std::vector<int>{3});
  Model.edit(editor(nullptr));
  EXPECT_EQ(captions().back(), "Renamed");
}

TEST_F(ChannelList, DeleteSelectsTheRowAtItsPlaceOrTheOneBefore) {
  table("21,0,0,0,21,A,\n22,0,0,0,22,B,\n23,0,0,0,23,C,\n24,0,0,0,24,D,\n25,0,0,0,25,E,\n");
  otherCountry(21, 69);
  ChannelListModel Model(App);
  EXPECT_FALSE(Model.removeSelected());
  // Row 4 is the last, so row 3 is selected next and previewed at the lowest frequency, having no
  // fine tune. When row 1 is deleted afterwards, C moves up into its place and index 1 stays
  // selected.
  Model.setSelection({4});
  EXPECT_TRUE(Model.removeSelected());
  EXPECT_EQ(Model.selection(), std::vector<int>{3});
  EXPECT_EQ(Capture.Log.back(), "put_VideoFrequency 48250000");
  Model.setSelection({1});
  Model.removeSelected();
  EXPECT_EQ(captions(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(Model.selection(), std::vector<int>{1});
  table("21,0,0,0,21,A,\n");
  otherCountry(21, 69);
  ChannelListModel One(App);
  One.setSelection({0});
  One.removeSelected();
  EXPECT_TRUE(One.selection().empty());
  EXPECT_FALSE(One.okEnabled());
}

TEST_F(ChannelList, UpAndDownSwapChannelsOnlyBetweenTunerEntries) {
  // In country 49 two neighbouring tuner entries trade places while the channel numbers stay with
  // the rows: 21 A, 22 B becomes 21 B, 22 A. Next to an external input, or in Japan, the entries
  // take their numbers along. A move past either end changes nothing.
  struct Case {
    int Country;
    int Row;
    bool Down;
    std::vector<uint16_t> Ids;
    std::vector<std::string> Captions;
    std::vector<int> SelectedAfter;
  } Cases[] = {
      {49, 0, true, {21, 22, 102}, {"B", "A", "V"}, {1}},
      {49, 1, true, {21, 102, 22}, {"A", "V", "B"}, {2}},
      {49, 1, false, {21, 22, 102}, {"B", "A", "V"}, {0}},
      {49, 0, false, {21, 22, 102}, {"A", "B", "V"}, {0}},
      {49, 2, true, {21, 22, 102}, {"A", "B", "V"}, {2}},
      {81, 0, true, {22, 21, 102}, {"B", "A", "V"}, {1}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Country << " row " << C.Row << (C.Down ? " down" : " up"));
    table("21,0,0,0,21,A,\n22,0,0,0,22,B,\n0,0,0,100,0,V,\n");
    if (C.Country == 49)
      otherCountry(21, 69);
    else
      loadCall(C.Country);
    ChannelListModel Model(App);
    Model.setSelection({C.Row});
    C.Down ? Model.moveDown() : Model.moveUp();
    EXPECT_EQ(ids(), C.Ids);
    EXPECT_EQ(captions(), C.Captions);
    EXPECT_EQ(Model.selection(), C.SelectedAfter);
  }
}

TEST_F(ChannelList, OkRefusesEmptyListsDuplicateChannelsAndJapansDuplicateButtons) {
  // Refusal is the string id of the message, and 0 means that OK is accepted. Button 0 stands for
  // no button, so two entries may share it.
  struct Case {
    int Country;
    std::string Lines;
    UINT Refusal;
  } Cases[] = {
      {81, "", IdsEmptyList},
      {81, "3,1,0,0,4,A,\n3,1,0,0,6,B,\n", IdsDuplicateButton},
      {81, "0,1,0,0,4,A,\n0,1,0,0,6,B,\n", 0},
      {81, "13,1,0,0,4,A,\n13,1,0,0,6,B,\n", 0},    // outside 1-12: no part in the check
      {81, "-1,1,0,0,4,A,\n-1,1,0,0,6,B,\n", 0},
      {81, "1,1,0,0,4,A,\n2,1,0,0,4,B,\n", IdsDuplicateChannel},
      {49, "3,1,0,0,21,A,\n3,1,0,0,22,B,\n", 0}, // buttons count in Japan only
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Lines);
    table(C.Lines);
    loadCall(C.Country);
    EXPECT_EQ(ChannelListModel(App).checkOk().Text, C.Refusal);
  }
}

} // namespace
} // namespace tunerprefs

namespace tunerprefs {
namespace {

class ChannelListBadInput : public test::PrefsFixture {};

TEST_F(ChannelListBadInput, AFullTableRefusesAddAndSavesEveryLine) {
  std::string Lines;
  for (int C = 1; C <= 128; ++C)
    Lines += "0,1,0," + std::string(C <= 62 ? "0," + std::to_string(C) : "1," + std::to_string(C - 49)) + ",Ch,\n";
  table(Lines);
  loadCall(81);
  ASSERT_EQ(App.channels().size(), 128u);
  ChannelListModel Model(App);
  EXPECT_FALSE(Model.addEnabled());
  // Saving and loading again shows that a table filled to its last line loses none of them on the
  // way.
  App.SaveChannelList();
  ASSERT_EQ(App.LoadChannelList(), S_OK);
  EXPECT_EQ(App.channels().size(), 128u);
}

TEST_F(ChannelListBadInput, FineTunesOfTheWrongTypeReadAsTheLowestFrequency) {
  table("21,0,0,0,21,A,\n22,0,0,0,22,B,\n");
  areatables::RegKey Fine;
  ASSERT_TRUE(Fine.create(areatables::fineTuneSubkey(49, 0)));
  // The frequency is stored as a string where a DWORD is expected, so channel 21 falls back to
  // 48250000, while channel 22 beside it still gets its own value.
  ASSERT_TRUE(Fine.setString("21", "471250000"));
  ASSERT_TRUE(Fine.setDword("22", 479250000));
  loadCall(49);
  EXPECT_EQ(App.channels()[0].FineTune, 48250000u);
  EXPECT_EQ(App.channels()[1].FineTune, 479250000u);
}

} // namespace
} // namespace tunerprefs
