// The area dialog's rules, driven as its controls would drive them.
#include "setup/areasetup/area_dialog_model.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/reg_values.h"
#include "setup/common/table_paths.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/chandb/chandb.h"
#include "tools/testing/temp_machine_root.h"

#include <algorithm>
#include <string>
#include <vector>

namespace areasetup {
namespace {

const std::string TablePath = "C:\\CHANNEL.SDB";
// The middle number is what "FixedChBand" stores: 101 there selects "Front in".
const std::vector<areatables::InputSource> Inputs = {{2, 100, "Rear in"}, {4, 101, "Front in"}};

class AreaDialog : public tavisk::testing::TempMachineRoot {
protected:
  static void setString(const char *Name, const std::string &Value) {
    areatables::RegKey K;
    // A failed ASSERT here leaves only this helper; the test that called it carries on and reports
    // the failure.
    ASSERT_TRUE(K.create(areatables::AreaSetupKey));
    ASSERT_TRUE(K.setString(Name, Value));
  }
  static void setDword(const char *Name, DWORD Value) {
    areatables::RegKey K;
    ASSERT_TRUE(K.create(areatables::AreaSetupKey));
    ASSERT_TRUE(K.setDword(Name, Value));
  }
  static std::string stored(const char *Name) {
    return areatables::readRegString(areatables::AreaSetupKey, Name, 260).value_or("<none>");
  }
  static std::string table() { return areatables::testing::readSuiteFile(TablePath); }
};

// Each row stores one set of values, builds a fresh model and checks the button chosen, which of
// the two lists is usable and what they show. The plan list belongs to cable and the source list
// to the set-top box, so no row enables both.
TEST_F(AreaDialog, RegionOneShowsWhatIsStored) {
  struct Case {
    const char *What;
    const char *Type; // null: nothing stored
    DWORD Channel, Input;
    const char *Append;
    int Checked;
    bool PlanEnabled, SourceEnabled;
    std::string Source;
  } Cases[] = {
      {"nothing stored", nullptr, 0, 0, nullptr, IdcCable, true, false, "Ch 3"},
      {"antenna", "antenna", 69, 0, nullptr, IdcAntenna, false, false, "Ch 3"},
      {"set-top box on channel 4", "stb", 4, 0, nullptr, IdcSetTopBox, false, true, "Ch 4"},
      {"set-top box on input 101", "stb", 0, 101, nullptr, IdcSetTopBox, false, true, "Front in"},
      {"set-top box on an extra channel", "stb", 1, 0, "14,1", IdcSetTopBox, false, true, "Ch 1"},
      {"a type the suite never writes shows as cable", "satellite", 9, 0, nullptr, IdcCable, true, false, "Ch 3"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Clears what the row before stored; otherwise its type or extra channels would show up in
    // this one.
    RegDeleteKey(HKEY_LOCAL_MACHINE, areatables::AreaSetupKey);
    if (C.Type) {
      setString("UsBroadcastType", C.Type);
      setDword("FixedChNum", C.Channel);
      setDword("FixedChBand", C.Input);
    }
    if (C.Append)
      setString("AppendFixedCh", C.Append);
    AreaDialogModel M(1, false, Inputs, nullptr);
    EXPECT_EQ(M.checkedKind(), C.Checked);
    EXPECT_EQ(M.cablePlan().Enabled, C.PlanEnabled);
    EXPECT_EQ(M.setTopBoxSource().Enabled, C.SourceEnabled);
    EXPECT_EQ(M.setTopBoxSource().selectedText(), C.Source);
    // No row stores "Tuner CATVFreq", so the plan shown is the standard one throughout, even where
    // its list is disabled.
    EXPECT_EQ(M.cablePlan().selectedText(), "STD");
  }
}

TEST_F(AreaDialog, SetTopBoxListHoldsChannelsExtraChannelsThenInputs) {
  setString("AppendFixedCh", "14,22");
  AreaDialogModel M(1, false, Inputs, nullptr);
  EXPECT_EQ(M.setTopBoxSource().Items, (std::vector<std::string>{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 14",
                                                                  "Ch 22", "Rear in", "Front in"}));
  M.clickKind(IdcSetTopBox);
  EXPECT_TRUE(M.setTopBoxSource().Enabled);
  EXPECT_FALSE(M.cablePlan().Enabled);
  // Counted from 0 over the whole list: five built-in channels take 0 to 4, "Ch 14" is 5 and "Ch
  // 22" is 6.
  M.selectSetTopBoxSource(6);
  ASSERT_TRUE(M.ok(TablePath, "#\n"));
  // The comment text goes in as given, with its bare LF, while the lines around it end in CR LF.
  // Channel 22 is padded to three digits in its name.
  EXPECT_EQ(table(), "# version: 2\r\n#\n0,3,0,0,22,CH022,CH022\r\n");
  std::string Type;
  // Input starts at 9 so that the 0 expected below can only come from the read.
  uint16_t Channel = 0, Input = 9;
  ASSERT_TRUE(areatables::ReadFixedChannel(Type, Channel, Input));
  EXPECT_EQ(Type, "stb");
  EXPECT_EQ(Channel, 22);
  EXPECT_EQ(Input, 0);
}

TEST_F(AreaDialog, CableWritesThePlanShownOrTheStandardOne) {
  // The stored number is the position in the plan list: 2 shows "IRC", and selecting entry 1 below
  // stores 1.
  setDword("Tuner CATVFreq", 2);
  AreaDialogModel M(1, true, Inputs, nullptr);
  EXPECT_EQ(M.cablePlan().selectedText(), "IRC");
  EXPECT_FALSE(M.cancelEnabled()) << "a first set-up cannot be cancelled";
  EXPECT_FALSE(M.showsNotice());
  M.selectCablePlan(1);
  ASSERT_TRUE(M.ok(TablePath, ""));
  uint16_t Plan = 9;
  ASSERT_TRUE(areatables::ReadCatvPlan(Plan));
  EXPECT_EQ(Plan, 1);
  M.selectCablePlan(-1);
  ASSERT_TRUE(M.ok(TablePath, ""));
  ASSERT_TRUE(areatables::ReadCatvPlan(Plan));
  EXPECT_EQ(Plan, 0) << "no selection is the standard plan";
  // Antenna does not touch the plan.
  M.selectCablePlan(2);
  // Plan 2 is selected just before, so if antenna did store the plan, the last check would read 2
  // and not the 0 left from the step above.
  M.clickKind(IdcAntenna);
  ASSERT_TRUE(M.ok(TablePath, ""));
  ASSERT_TRUE(areatables::ReadCatvPlan(Plan));
  EXPECT_EQ(Plan, 0);
}

// Prefecture, area, channel number and station name come first in a line; the closing x and y do
// not reach the written table. Two prefectures with two areas each let the tests see the area list
// change.
const char *const Stations = "東京,東京,1,NHK,x,y\n東京,多摩,3,Tama,x,y\n大阪,大阪,4,MBS,x,y\n大阪,堺,5,Sakai,x,y\n";

TEST_F(AreaDialog, RegionEightyOneStartsOnTokyoAndWritesWhatItShows) {
  areatables::StationList List;
  List.loadText(Stations);
  AreaDialogModel M(81, false, {}, &List);
  EXPECT_TRUE(M.showsNotice());
  EXPECT_EQ(M.prefectures().selectedText(), "東京");
  EXPECT_EQ(M.areas().Items, (std::vector<std::string>{"東京", "多摩"}));
  EXPECT_EQ(M.areas().selectedText(), "東京");
  // Changing the prefecture refills the area list, so the index given to selectArea() below counts
  // in the new list, where 1 is 堺.
  M.selectPrefecture(1);
  EXPECT_EQ(M.areas().Items, (std::vector<std::string>{"大阪", "堺"}));
  M.selectArea(1);
  ASSERT_TRUE(M.ok(TablePath, ""));
  // Only the station of the selected area is written, not the one of 大阪, which shares the
  // prefecture.
  EXPECT_EQ(table(), "# version: 2\r\n5,3,0,0,5,Sakai,Sakai\r\n");
  EXPECT_EQ(stored("Pref"), "大阪");
  EXPECT_EQ(stored("Area"), "堺");
}

TEST_F(AreaDialog, StoredAreaIsSelectedAndAStalePrefectureShowsTheFirst) {
  areatables::StationList List;
  List.loadText(Stations);
  setString("Pref", "大阪");
  setString("Area", "堺");
  // A temporary model is enough here, since the stored area is picked up during construction.
  EXPECT_EQ(AreaDialogModel(81, false, {}, &List).areas().selectedText(), "堺");

  // A prefecture the table does not know: the first is shown, with its
  // areas, and OK writes that one rather than the stored name.
  setString("Pref", "北海道");
  // The stored area is unknown as well, so neither name can be matched and both lists fall back to
  // their first entry.
  setString("Area", "札幌");
  AreaDialogModel M(81, false, {}, &List);
  EXPECT_EQ(M.prefectures().selectedText(), "東京");
  EXPECT_EQ(M.areas().selectedText(), "東京");
  ASSERT_TRUE(M.ok(TablePath, ""));
  EXPECT_EQ(stored("Pref"), "東京");
  EXPECT_EQ(table(), "# version: 2\r\n1,3,0,0,1,NHK,NHK\r\n");
}

TEST_F(AreaDialog, NoStationTableNoOk) {
  // Existing content makes the last check meaningful: finding "old" again shows that the refused
  // ok() calls did not touch the table.
  ASSERT_TRUE(areatables::testing::writeSuiteFile(TablePath, "old"));
  areatables::StationList Missing;
  Missing.load("C:\\STATION.SDB");
  // Covers both ways to have no stations: no list at all, and a list whose load found nothing. The
  // casts give both entries the same pointer type, which the braced list needs.
  for (const areatables::StationList *List : {static_cast<const areatables::StationList *>(nullptr),
                                              static_cast<const areatables::StationList *>(&Missing)}) {
    AreaDialogModel M(81, true, {}, List);
    EXPECT_TRUE(M.prefectures().Items.empty());
    EXPECT_FALSE(M.okEnabled());
    EXPECT_FALSE(M.ok(TablePath, ""));
  }
  EXPECT_EQ(table(), "old");
  EXPECT_EQ(stored("Pref"), "<none>");
}

TEST_F(AreaDialog, InstalledStationTableGivesTokyosStations) {
  areatables::StationList List;
  ASSERT_TRUE(List.load(areatables::StationDbPath())) << "machine set-up installs the table";
  AreaDialogModel M(81, true, {}, &List);
  EXPECT_EQ(M.prefectures().Items, (std::vector<std::string>{"東京", "大阪"}));
  EXPECT_EQ(M.areas().Items, (std::vector<std::string>{"東京", "八王子"}));
  ASSERT_TRUE(M.ok(TablePath, ""));
  std::string T = table();
  // Seven line ends: the version line and six station lines, with no comment line because the
  // comment passed is empty.
  EXPECT_EQ(std::count(T.begin(), T.end(), '\n'), 7);
  // The leading CR LF ties the match to the start of a line, so the 11 cannot be the tail of a
  // longer number. This station's line carries one field more than those in the tests above,
  // "Bilingual".
  EXPECT_NE(T.find("\r\n11,3,0,0,11,Tavisk 6,Tavisk 6,Bilingual\r\n"), std::string::npos) << T;
}

} // namespace
} // namespace areasetup
