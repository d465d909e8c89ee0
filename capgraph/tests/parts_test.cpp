// The input table, the mixer's volume scale and the guide jump script, each
// on its own.
#include "capgraph/decoder_level.h"
#include "capgraph/guide_defaults.h"
#include "capgraph/guide_pace.h"
#include "capgraph/guide_script.h"
#include "capgraph/input_table.h"
#include "capgraph/mixer_ctrl.h"
#include "capgraph/reg_key.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace capgraph;

namespace {

// Each case here edits the registry first and constructs its CInputTable afterwards, because
// failed() is asked straight after construction. The helpers name, damage and inspect the keys the
// table works on.
class InputTableTest : public tavisk::testing::TempMachineRoot {
protected:
  // inputKey(2) gives CapgraphKey followed by "\Input2". The same path serves under
  // HKEY_LOCAL_MACHINE for the installed table and under HKEY_CURRENT_USER for picture settings.
  static std::string inputKey(DWORD N) { return std::string(CapgraphKey) + "\\Input" + std::to_string(N); }
  // The ASSERT leaves only this helper, so a caller carries on after a failed open. Deleting a
  // value that is already absent goes unnoticed, as RegDeleteValue's result is not looked at.
  static void deleteMachineValue(const std::string &Path, const char *Name) {
    HKEY Key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, Path.c_str(), 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
    RegDeleteValue(Key, Name);
    RegCloseKey(Key);
  }
  // Opens rather than creates, so that asking does not itself make the key.
  static bool userKeyExists(const std::string &Path) {
    RegKey Key;
    return Key.Open(HKEY_CURRENT_USER, Path);
  }
};

} // namespace

TEST_F(InputTableTest, LoadsTheInstalledTableAndLooksUpByIndex) {
  CInputTable Table(ModelInfo{0, 0x10});
  ASSERT_FALSE(Table.failed());
  DWORD Count = 0;
  EXPECT_EQ(Table.GetInputNum(&Count), S_OK);
  EXPECT_EQ(Count, 4u);
  InputRecord Rear;
  ASSERT_EQ(Table.GetInputInfo(2, &Rear), S_OK);
  EXPECT_EQ(Rear.ApplicationDisp, "Video (rear)");
  EXPECT_EQ(Rear.CrossbarSVideoName, "Video SVideo In");
  EXPECT_EQ(Rear.Channel, 102u);
  InputRecord Pc;
  ASSERT_EQ(Table.GetInputInfo(0, &Pc), S_OK);
  EXPECT_EQ(Pc.CrossbarVideoName, ""); // missing names load empty
  EXPECT_EQ(Pc.CrossbarSVideoName, "");
  EXPECT_EQ(Table.GetInputInfo(9, &Pc), E_FAIL);
}

// Each round damages one thing, builds a table over the damage, expects failure from both getters
// and then repairs it. Input 1 is asked for even where only the count is wrong: one defect makes
// the whole table unusable.
TEST_F(InputTableTest, AnIncompleteTableFailsEveryQuestion) {
  struct Case {
    const char *What;
    std::string Key;
    const char *Value;
    DWORD Set; // written instead of deleting when not ~0
  } const Cases[] = {
      {"count 0", CapgraphKey, "Input Num", 0},
      {"count missing", CapgraphKey, "Input Num", ~0u},
      {"audio name missing", inputKey(1), "Crossbar Audio Name", ~0u},
      {"more inputs than subkeys", CapgraphKey, "Input Num", 6},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    RegKey Saved;
    DWORD Old = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 4);
    if (C.Set != ~0u)
      writeDword(HKEY_LOCAL_MACHINE, C.Key, C.Value, C.Set);
    else
      deleteMachineValue(C.Key, C.Value);
    CInputTable Table(ModelInfo{0, 0x10});
    DWORD Count = 0;
    InputRecord R;
    EXPECT_TRUE(Table.failed());
    EXPECT_EQ(Table.GetInputNum(&Count), E_FAIL);
    EXPECT_EQ(Table.GetInputInfo(1, &R), E_FAIL);
    // Written back in every round, also where the count was not touched. Without it, the "audio
    // name missing" row would fail on the count left missing by the row before and prove nothing
    // about the name.
    writeDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", Old);
    // Compared as std::string because two const char pointers would compare by address. Without
    // the name put back, the last row would fail for the missing name instead of for its count of
    // 6.
    if (std::string(C.Value) == "Crossbar Audio Name") {
      RegKey Key;
      Key.Create(HKEY_LOCAL_MACHINE, C.Key);
      Key.SetString(C.Value, "Audio Tuner In");
    }
  }
}

// Constructing the table writes to the user's registry even when loading fails: keys for inputs 0
// and 1 appear, and none for input 2.
TEST_F(InputTableTest, AMissingCountStillMakesPictureDefaultsForTwoInputs) {
  deleteMachineValue(CapgraphKey, "Input Num");
  CInputTable Table(ModelInfo{0, 0x10});
  EXPECT_TRUE(Table.failed());
  EXPECT_TRUE(userKeyExists(inputKey(0)));
  EXPECT_TRUE(userKeyExists(inputKey(1)));
  EXPECT_FALSE(userKeyExists(inputKey(2)));
  // The 9 differs from the expected 0, so a value that was never written cannot pass for a cleared
  // flag.
  EXPECT_EQ(readDword(HKEY_CURRENT_USER, inputKey(1), "VideoProcAmpConfig InitFlag", 9), 0u);
}

// On hardware code 3 each colour standard keeps its own settings; an NTSC
// model finds defaults on its first tuning like the others.
TEST_F(InputTableTest, PictureSettingsPerColourStandard) {
  struct Case {
    ModelInfo Model;
    std::string Key;
  } const Cases[] = {
      {{0, 0x1}, inputKey(1)},
      {{3, 0x10}, inputKey(1) + "\\PAL"},
      {{3, 0x1000}, inputKey(1) + "\\SECAM"},
      {{3, 0x1}, inputKey(1) + "\\NTSC"},
  };
  // The rows must name different keys. Each round writes settings, so a repeated key would already
  // read as initialised at the first check.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Key);
    CInputTable Table(C.Model);
    EXPECT_EQ(Table.pictureKey(1), C.Key);
    // Filled with 9 so that the 0 expected in Initialised has to come from the read.
    PictureSettings S{9, 9, 9, 9, 9};
    ASSERT_EQ(Table.ReadPictureSettings(1, &S), S_OK);
    EXPECT_EQ(S.Initialised, 0u);
    // Only the four picture values are passed; the write itself sets the flag, which the next read
    // finds as 1.
    ASSERT_EQ(Table.WritePictureSettings(1, 10, 20, 30, 40), S_OK);
    ASSERT_EQ(Table.ReadPictureSettings(1, &S), S_OK);
    EXPECT_EQ(S.Initialised, 1u);
    EXPECT_EQ(S.Brightness + S.Contrast + S.Hue + S.Saturation, 100u);
  }
  // A key that is not there at all reads as not initialised.
  CInputTable Table(ModelInfo{0, 0x1});
  PictureSettings S{9, 9, 9, 9, 9};
  // Input 7 is beyond the four installed inputs, yet the read still answers S_OK and clears the
  // flag. Callers must look at Initialised, not at the result, to know whether settings exist.
  EXPECT_EQ(Table.ReadPictureSettings(7, &S), S_OK);
  EXPECT_EQ(S.Initialised, 0u);
}

// Channels and inputs convert through the channel database, which reads
// the same installed table.
TEST_F(InputTableTest, ChannelsAndInputsConvertBothWays) {
  CInputTable Table(ModelInfo{0, 0x10});
  struct Case {
    DWORD Channel, Index;
  } const Cases[] = {{102, 2}, {103, 3}};
  for (const Case &C : Cases) {
    // 99 is neither an index nor a channel of the table, so a conversion that leaves its output
    // alone is caught.
    DWORD Index = 99, Channel = 99;
    EXPECT_EQ(Table.ChToIndex(C.Channel, &Index), S_OK) << C.Channel;
    EXPECT_EQ(Index, C.Index);
    EXPECT_EQ(Table.IndexToCh(C.Index, &Channel), S_OK) << C.Index;
    EXPECT_EQ(Channel, C.Channel);
    EXPECT_TRUE(CInputTable::IsExternalInput(C.Channel));
  }
  DWORD Channel = 0;
  EXPECT_EQ(Table.IndexToCh(0, &Channel), E_FAIL); // the computer's own input has no channel
  EXPECT_FALSE(CInputTable::IsExternalInput(2004));
}

// From level 2 to 9 the word holds one digit 7 fewer than the level, the rest being 3: level 4
// gives 0x33373737 with three. Level -1 gets the same word as level 9.
TEST(DecoderLevel, WordsPerDecodeLevel) {
  const struct {
    int Level;
    DWORD Word;
  } Cases[] = {{0, 0x11111111}, {1, 0x33333333}, {2, 0x33333337}, {3, 0x33373337}, {4, 0x33373737},
               {5, 0x37373737}, {6, 0x37373777}, {7, 0x37773777}, {8, 0x37777777}, {9, 0x77777777},
               {-1, 0x77777777}};
  for (const auto &C : Cases)
    EXPECT_EQ(decoderLevelWord(C.Level), C.Word) << C.Level;
}

// The volume scale runs from 0 to 32767 and results round to the nearest step: 150 within 100 to
// 200 is 50 * 32767 / 100 = 16383.5, so 16384. A raw value below the minimum, such as 50, counts
// as 0. The row with 0xFFFFFFFF needs a product wider than 32 bits.
TEST(MixerScale, MapsTheVolumeScaleOntoTheBounds) {
  struct Case {
    DWORD Min, Max, Raw, Volume;
  } const Cases[] = {
      {0, 65535, 65535, 32767}, {0, 65535, 0, 0},   {0, 65535, 32768, 16384}, {100, 200, 150, 16384},
      {100, 200, 50, 0},        {0, 0xFFFFFFFF, 0xFFFFFFFF, 32767},
  };
  for (const Case &C : Cases) {
    // The round trip starts from the volume, not the raw value, since clamping loses the latter:
    // raw 50 in 100 to 200 reads as 0, which is written back as 100.
    EXPECT_EQ(volumeFromRaw(C.Raw, C.Min, C.Max), C.Volume) << C.Raw;
    // And back: the raw value written for a volume reads as that volume.
    EXPECT_EQ(volumeFromRaw(rawFromVolume(C.Volume, C.Min, C.Max), C.Min, C.Max), C.Volume) << C.Volume;
  }
  EXPECT_EQ(rawFromVolume(40000, 0, 65535), 65535u); // above the scale counts as its top
  // Equal bounds: nothing to divide by.
  EXPECT_EQ(volumeFromRaw(7, 7, 7), 0u);
  // With no span to scale over, a volume maps to the shared bound itself.
  EXPECT_EQ(rawFromVolume(20000, 7, 7), 7u);
}

class MixerCtrlTest : public tavisk::testing::TempMachineRoot {};

TEST_F(MixerCtrlTest, AnUnknownDeviceNameFallsBackToTheFirst) {
  CMixerCtrl Mixer;
  // Open reports success although the name matched nothing, so DeviceName is the way to learn
  // which device was really taken.
  ASSERT_EQ(Mixer.Open(nullptr, "No Such Card"), S_OK);
  EXPECT_EQ(Mixer.DeviceName(), "Tavisk Capture Audio");
  std::string Line;
  EXPECT_EQ(Mixer.LineOfKind(1, &Line), S_OK);
  EXPECT_EQ(Line, "Wave");
  EXPECT_EQ(Mixer.LineOfKind(5, &Line), S_OK);
  EXPECT_EQ(Line, "Aux");
  EXPECT_EQ(Mixer.LineOfKind(2, &Line), E_FAIL);
}

// A card whose mixer has only a recording side. The mixer's layout is read
// once per process: CTest runs this case in a process of its own.
TEST_F(MixerCtrlTest, WithoutSpeakersEveryMasterOperationFails) {
  // The whole layout has to be in the registry before Mixer.Open, because a layout once read would
  // not pick up later keys.
  const std::string Key = "Software\\Tavisk Platform\\Sound Mixer\\Destinations\\0";
  RegKey Dest;
  ASSERT_TRUE(Dest.Create(HKEY_LOCAL_MACHINE, Key));
  Dest.SetString("Name", "Recording Control");
  Dest.SetString("Short Name", "Recording");
  // This type marks the destination as a recording one. No speakers destination is written, which
  // is what leaves the master operations without a line.
  Dest.SetDword("Component Type", MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  Dest.SetDword("Channels", 2);
  Dest.SetString("Controls", "Mux");
  RegKey Source;
  ASSERT_TRUE(Source.Create(HKEY_LOCAL_MACHINE, Key + "\\Sources\\0"));
  Source.SetString("Name", "Line In");
  Source.SetString("Short Name", "Line In");
  Source.SetDword("Component Type", MIXERLINE_COMPONENTTYPE_SRC_LINE);
  Source.SetDword("Channels", 2);
  Source.SetString("Controls", "Volume");
  CMixerCtrl Mixer;
  // Opening must succeed even without speakers, so that the failures below belong to the master
  // operations and not to a mixer that never opened.
  ASSERT_EQ(Mixer.Open(nullptr, ""), S_OK);
  DWORD Value = 0;
  EXPECT_EQ(Mixer.MasterVolumeRead(&Value), E_FAIL);
  EXPECT_EQ(Mixer.MasterVolumeWrite(100), E_FAIL);
  EXPECT_EQ(Mixer.MasterMuteRead(&Value), E_FAIL);
  EXPECT_EQ(Mixer.MasterMuteWrite(1), E_FAIL);
  EXPECT_EQ(Mixer.SourceVolumeWrite("Line In", 1, 100), S_OK); // the recording side still works
}

// --- Guide jump script --------------------------------------------------------------

// Which of 60 steps write the guide: the live graph's every 26th and the
// playback graph's every 21st, only in region 81 and only while pictures
// are shown; a step without pictures neither writes nor counts.
TEST(GuidePace, WritesOnlyInRegion81OnEveryNthShowingStep) {
  struct Case {
    unsigned Every;
    int Region;
    bool Pictures;
    std::vector<int> Writes; // the 1-based steps that write
  } Cases[] = {
      {LiveGuideEvery, 81, true, {26, 52}},
      {PlaybackGuideEvery, 81, true, {21, 42}},
      {LiveGuideEvery, 1, true, {}},
      {PlaybackGuideEvery, 44, true, {}},
      {LiveGuideEvery, 81, false, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Every << " in region " << C.Region);
    // A new pace for each row starts its count afresh. In 60 steps an interval of 26 is reached at
    // 26 and 52, one of 21 at 21 and 42; the next would be 78 and 63.
    CGuidePace Pace(C.Every);
    std::vector<int> Writes;
    for (int Step = 1; Step <= 60; ++Step)
      if (Pace.step(C.Region, C.Pictures))
        Writes.push_back(Step);
    EXPECT_EQ(Writes, C.Writes);
  }
  // Steps of another region in between do not count.
  CGuidePace Pace(PlaybackGuideEvery);
  // Twenty counted steps leave the pace one short of 21. The step in region 1 and the one without
  // pictures must neither write nor count, so the last step is the 21st and writes.
  for (int Step = 0; Step < 20; ++Step)
    EXPECT_FALSE(Pace.step(81, true));
  EXPECT_FALSE(Pace.step(1, true));
  EXPECT_FALSE(Pace.step(81, false));
  EXPECT_TRUE(Pace.step(81, true));
}

// A colon turns into a space because colons part the fields of the jump text. Quotes, backslashes
// and line breaks would end or alter the script's string literal, "<" could close the script
// element of a page, and U+2028 counts as a line terminator in older JavaScript.
TEST(GuideScriptText, FieldsAreEscapedAndKeepTheirColons) {
  struct Case {
    std::string In, Out;
  } const Cases[] = {
      {"plain", "plain"},
      {"a:b", "a b"},
      {"say \"hi\"", "say \\u0022hi\\u0022"},
      {"back\\slash", "back\\u005Cslash"},
      {"</script>", "\\u003C/script>"},
      {"two\r\nlines", "two\\u000D\\u000Alines"},
      {"tab\there", "tab\\u0009here"},
      {"it's", "it\\u0027s"},
      {"\xE2\x80\xA8", "\\u2028"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // other text stays as it is
  };
  for (const Case &C : Cases)
    EXPECT_EQ(escapeScriptText(C.In), C.Out) << C.In;
}

TEST(GuideScriptText, ChannelZeroLeavesItsFieldEmpty) {
  std::string Data = guideJumpData("Pref", "Area", 0, "News", 0);
  // rfind with position 0 can match only at the start, so this is a prefix test. The two colons in
  // a row keep the later fields in their places; channel 7 below is padded to "007".
  EXPECT_EQ(Data.rfind("@TZJ:1:Pref:Area::News:", 0), 0u) << Data;
  Data = guideJumpData("Pref", "Area", 7, "News", 0);
  EXPECT_EQ(Data.rfind("@TZJ:1:Pref:Area:007:News:", 0), 0u) << Data;
  EXPECT_EQ(Data.substr(Data.size() - 5), ":JZT@");
}

namespace {

// Maps drive D: to a folder under the temporary root and names D:\guide.js as the script file, so
// what CGuideJumpScript writes through the drive can be read back as an ordinary host file.
class GuideScriptTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // for here before the drive and keys are built on it.
    if (HasFatalFailure())
      return;
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = 'D';
    Drive.HostFolder = "drives/D";
    ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
    Folder = rootHostPath() + "/drives/D/";
    std::filesystem::create_directories(Folder);
    RegKey Key;
    ASSERT_TRUE(Key.Create(HKEY_LOCAL_MACHINE, GuideKey));
    Key.SetString("GdxguideFile", "D:\\guide.js");
  }
  // Read in binary so that the text can be compared byte for byte with the registry copy. A
  // missing file gives an empty string.
  std::string scriptFile() {
    std::ifstream In(Folder + "guide.js", std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }
  // What node makes of getJumpData() on a page of Host.
  std::string runOnHost(const std::string &Host) {
    std::string Program = Folder + "run.js";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // node opens the file. The stubbed location stands in for the browser's, which node lacks.
    std::ofstream(Program) << "var location = { hostname: " << '"' << Host << '"' << " };\n"
                           << scriptFile() << "\nconsole.log(JSON.stringify(getJumpData()));\n";
    // Error output is merged in, so a syntax error in the script shows up in the returned text and
    // in the failed check.
    std::string Command = "node '" + Program + "' 2>&1";
    FILE *Pipe = ::popen(Command.c_str(), "r");
    std::string Out;
    char Buf[512];
    while (Pipe && std::fgets(Buf, sizeof Buf, Pipe))
      Out += Buf;
    if (Pipe)
      ::pclose(Pipe);
    // console.log ends its line with a newline, which would spoil the exact comparison with
    // "null".
    while (!Out.empty() && (Out.back() == '\n' || Out.back() == '\r'))
      Out.pop_back();
    return Out;
  }
  std::string Folder;
};

} // namespace

TEST_F(GuideScriptTest, UsesTheDefaultHostAndRemovesWhatItWrote) {
  CGuideJumpScript Script;
  ASSERT_TRUE(CGuideJumpScript::IsGuideScriptEnabled());
  Script.LoadGuideSettings();
  EXPECT_EQ(Script.WriteGuideScript(1, "News", 0), 1);
  EXPECT_NE(scriptFile().find(std::string("== \"") + DefaultGuideHost + "\""), std::string::npos);
  RegKey Key;
  ASSERT_TRUE(Key.Open(HKEY_LOCAL_MACHINE, GuideKey));
  std::string Stored;
  ASSERT_TRUE(Key.QueryString("GdxguideScript", &Stored));
  EXPECT_EQ(Stored, scriptFile());
  Script.RemoveGuideScript();
  EXPECT_FALSE(std::filesystem::exists(Folder + "guide.js"));
  // Removal deletes the file but keeps the registry value, now empty: the query must still
  // succeed.
  ASSERT_TRUE(Key.QueryString("GdxguideScript", &Stored));
  EXPECT_EQ(Stored, "");
}

TEST_F(GuideScriptTest, TheStoredHostIsUnscrambled) {
  std::string Host = "tv.example.invalid";
  std::string Stored;
  // XOR with the same key undoes itself, so this scrambles what loading must unscramble. The
  // terminating zero is scrambled too, making 19 stored bytes for the 18 characters of the host.
  for (char C : Host + std::string(1, '\0'))
    Stored += char(C ^ GuideHostKey);
  HKEY Key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, GuideKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegSetValueEx(Key, "GdxguideHost", 0, REG_BINARY, reinterpret_cast<const BYTE *>(Stored.data()),
                DWORD(Stored.size()));
  RegCloseKey(Key);
  CGuideJumpScript Script;
  Script.LoadGuideSettings();
  EXPECT_EQ(Script.host(), Host);
}

// The script runs as the guide's page would run it: the jump text on the
// guide's host, null elsewhere, whatever the caption holds.
TEST_F(GuideScriptTest, NodeRunsTheScriptForAnyCaption) {
  if (std::system("node --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "node is not installed";
  writeDword(HKEY_LOCAL_MACHINE, GuideKey, "unused", 0);
  RegKey Area;
  ASSERT_TRUE(Area.Create(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\AreaSetup"));
  Area.SetString("Pref", "Tokyo");
  Area.SetString("Area", "East");
  const char *Captions[] = {"News", "say \"hi\"", "back\\slash", "</script><script>alert(1)</script>",
                            "two\r\nlines", "a:b:c"};
  for (const char *Caption : Captions) {
    SCOPED_TRACE(Caption);
    CGuideJumpScript Script;
    Script.LoadGuideSettings();
    Script.WriteGuideScript(12, Caption, 0);
    std::string Expected = escapeScriptText(Caption);
    std::string OnHost = runOnHost(DefaultGuideHost);
    // JSON of the jump text: what the script returned, decoded by node.
    EXPECT_EQ(OnHost.rfind("\"@TZJ:1:Tokyo:East:012:", 0), 0u) << OnHost;
    std::string Back = OnHost.substr(std::string("\"@TZJ:1:Tokyo:East:012:").size());
    std::string Want = Caption;
    for (char &C : Want)
      if (C == ':')
        C = ' ';
    // Node's JSON escapes the quote, backslash and line breaks again.
    std::string Json;
    // Rebuilds what JSON.stringify prints: say "hi" gets a backslash before each quote, while "<"
    // stays plain. The comma joins both appends into the single statement the if governs.
    for (char C : Want) {
      if (C == '"' || C == '\\')
        Json += '\\', Json += C;
      else if (C == '\r')
        Json += "\\r";
      else if (C == '\n')
        Json += "\\n";
      else
        Json += C;
    }
    // The added colon proves that the caption field ends exactly here; the fields after it are not
    // checked.
    EXPECT_EQ(Back.rfind(Json + ":", 0), 0u) << OnHost;
    // A returned string would be printed inside quotes, so the bare word can only be a real null.
    EXPECT_EQ(runOnHost("elsewhere.invalid"), "null");
  }
}
