// qualtab as other modules see it: loaded by name into a machine set up with
// the installation data files, or with data files a test writes.
#include "lookup/qualtab/qualtab.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/machine.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

#include <cstring>
#include <string>

namespace {

using tavisk::testing::Library;

// Runs a program of the build (host path) to its end; its exit code.
DWORD runProgram(const char *HostPath) {
  std::string Program = tavisk::kernel::suitePathFromHostPath(HostPath);
  // The path is quoted so that blanks in it do not split the program name. The string is also a
  // writable copy, because CreateProcess takes its command line as a mutable buffer.
  std::string CommandLine = "\"" + Program + "\"";
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &Startup, &Process))
    return 9999;
  // The two made-up codes keep failures apart: 9999 means the program did not start, 9998 that it
  // did not end within 60 seconds. Neither can be mistaken for the 5 or 1 that the tests expect.
  DWORD Exit = 9998;
  if (WaitForSingleObject(Process.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(Process.hProcess, &Exit);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return Exit;
}

// Fixture for tests that use the installation's own data files. The machine must be set up before
// the library is loaded, because loading already reads the tables, and the library is released
// before the machine is taken down.
class QualtabInstalled : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Qualtab = std::make_unique<Library>("qualtab.dll");
    ASSERT_TRUE(Qualtab->loaded()) << "error " << Qualtab->loadError();
  }
  void TearDown() override {
    Qualtab.reset();
    TempMachineRoot::TearDown();
  }
  // Tests edit, delete or replace this file directly to act as another process or to provoke a
  // failure.
  std::string modelFile() const { return installation().InstallFolder + "\\qualtab.mdi"; }

  std::unique_ptr<Library> Qualtab;
};

// These getters share one signature, so a table of export name, tape quality and expected answer
// covers them all. The expected numbers are those of the installed quality file and must change
// with it.
TEST_F(QualtabInstalled, RowGettersAnswerTheInstalledRows) {
  using Getter = QualtabResult (*)(int);
  struct Case {
    const char *Export;
    int Tq;
    QualtabResult Want;
  } const Cases[] = {
      {"QualtabGetMuxBitrate", 0, 1411200},       {"QualtabGetMuxBitrate", 4, 8600000},
      {"QualtabGetMuxBitrateMin", 2, 2200000},    {"QualtabGetMuxBitrateMax", 4, 9800000},
      {"QualtabGetVideoBitrate", 3, 6000000},     {"QualtabGetAudioBitrate", 4, 384000},
      {"QualtabGetAudioCh", 1, 2},                {"QualtabGetAudioBit", 1, 16},
      {"QualtabGetAudioSamplingFrequency", 2, 48000},
      {"QualtabGetContentsType", 0, 1},           {"QualtabGetContentsTypeDetail", 3, 1},
      {"QualtabGetContentsQuality", 2, 13},       {"QualtabGetModelQuality", 4, QUALTAB_MQ_SH},
      {"QualtabGetMPEGType", 1, 1},               {"QualtabGetMPEGType", 2, 2},
      {"QualtabIsVBR", 0, 0},                     {"QualtabIsVBR", 3, 1},
      {"QualtabGetColorStandard", 0, 0},          {"QualtabGetFpsCode", 4, 4},
      {"QualtabIsHardWareEncode", 0, 0},          {"QualtabGetImageColor", 0, 0},
      {"QualtabIsUsingQoz", 0, 0},                {"QualtabGetHardwareNameCodeFromTQ", 2, 1},
      // One past the last row, and below the first.
      {"QualtabGetMuxBitrate", 5, QUALTAB_E_BAD_TQ}, {"QualtabGetMuxBitrate", -1, QUALTAB_E_BAD_TQ},
      {"QualtabGetAudioCh", 99, QUALTAB_E_BAD_TQ},
  };
  // The message carries the export name and the quality, since every case fails on the same source
  // line.
  for (const Case &C : Cases)
    EXPECT_EQ(Qualtab->get<Getter>(C.Export)(C.Tq), C.Want) << C.Export << "(" << C.Tq << ")";

  // Five rows make 0 to 4 the valid numbers, which is why 5 is the refused one both above and
  // below.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetTapeQualityNum)(), 5);
  // Starting from -7, a value no picture size has, shows that the call really wrote both outputs.
  // The height comes first in the argument list and the width second.
  int Height = -7, Width = -7;
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetImageSize)(&Height, &Width, 1), 0);
  EXPECT_EQ(Width, 352);
  EXPECT_EQ(Height, 240);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetImageSize)(&Height, &Width, 5), QUALTAB_E_BAD_TQ);
  EXPECT_EQ(Width, 352); // untouched
  QualtabQualityRow Row{};
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetTapeQualityInfo)(3, &Row), 0);
  EXPECT_EQ(Row.TapeQuality, 3);
  EXPECT_EQ(Row.ImageWidth, 720);
  EXPECT_EQ(Row.Hardware, 1);
}

// Every installed quality names the line standard its pictures are
// recorded in (0: 525 lines, 1: 625 lines): the database server answers
// IsPAL from it, the converters choose the transcoder's target by it and the
// remote server announces it. The installed model records in region 1, a
// 525-line region.
TEST_F(QualtabInstalled, EveryQualityNamesTheLineStandardOfItsPictures) {
  const int Rows = TAVISK_EXPORT_OF(*Qualtab, QualtabGetTapeQualityNum)();
  // Without this check an empty table would let the loop run zero times and the test would pass
  // without having looked at anything.
  ASSERT_GT(Rows, 0);
  for (int Tq = 0; Tq < Rows; ++Tq) {
    QualtabQualityRow Row{};
    ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetTapeQualityInfo)(Tq, &Row), 0) << Tq;
    const bool Lines525 = Row.ImageHeight == 240 || Row.ImageHeight == 480;
    const bool Lines625 = Row.ImageHeight == 288 || Row.ImageHeight == 576;
    // The loop stops here unless the height is one of the four known ones. After that exactly one
    // of the two flags is true, so the checks below can use Lines625 alone.
    ASSERT_TRUE(Lines525 || Lines625) << "TQ" << Tq << " height " << Row.ImageHeight;
    // Picture rate codes: 3 and 6 are 25 and 50 a second, 4, 5, 7 and 8
    // the 29.97 to 60 rates of 525-line pictures.
    const bool Rate625 = Row.FramerateCode == 3 || Row.FramerateCode == 6;
    // Compares two independent columns: a row with 576 lines and rate code 4 would fail here, even
    // if its ColorStandard were 1.
    EXPECT_EQ(Rate625, Lines625) << "TQ" << Tq << " rate code " << Row.FramerateCode;
    EXPECT_EQ(Row.ColorStandard, Lines625 ? 1 : 0) << "TQ" << Tq << " height " << Row.ImageHeight;
    // The single getter must agree with the column of the whole row, so both ways of reading the
    // value are covered.
    EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetColorStandard)(Tq), Row.ColorStandard) << Tq;
  }
  // Ties the rows to the model: this is the region that the 525-line expectation rests on.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode)(), 1);
}

// The expected values belong to the installed model file, apart from the language and the model
// code, which come from the system and the registry.
TEST_F(QualtabInstalled, ModelAnswersTheInstalledModel) {
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode)(), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetAvailableCountryNum)(), 5);
  // Five regions are available, so index 4 is the last and index 5 is refused with a code of its
  // own. The same holds for the five recordable qualities below.
  auto Region = TAVISK_EXPORT_OF(*Qualtab, QualtabGetAvailableCountryCode);
  EXPECT_EQ(Region(0), 1);
  EXPECT_EQ(Region(4), 49);
  EXPECT_EQ(Region(5), QUALTAB_E_BAD_REGION_INDEX);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetAvailableTapeQualityNum)(), 5);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetAvailableTapeQuality)(5), QUALTAB_E_BAD_RECTQ_INDEX);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetDefaultTapeQuality)(), 2);
  // A function that is listed answers with its permit value. One that is not listed, such as 3,
  // answers with an error and not with 0, so callers can tell "not permitted" from "unknown".
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabCanSimulConv)(1), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabCanSimulConv)(3), QUALTAB_E_NO_SIMULCONV);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabIs3DigitTypeRC)(), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGet3DigitTypeRCChTimer)(), 2000);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabCanPreviewWhenRecording)(), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabIsExistsQoz)(), 0);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetHardwareNameCodeFromModel)(), 1);
  // The value is a bit of the analog video standard, unlike the 0 or 1 in the ColorStandard column
  // of the quality rows.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetColorStandardFromModel)(), 0x1);

  // Model starts at -1 so that an output left unwritten would fail the comparison below.
  int Language = 0, Model = -1;
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetLangID)(&Language), 0);
  EXPECT_EQ(Language, GetSystemDefaultLangID()); // the file says 0: the system's language
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetModelCode)(&Model), 0);
  EXPECT_EQ(Model, 1); // the model has the capture component's input table

  char Mixer[QUALTAB_MIXER_NAME_SIZE] = "";
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetMixerDeviceName)(Mixer), 0);
  EXPECT_STREQ(Mixer, "Tavisk Capture Audio");

  GUID Capgraph{};
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQvxcomGUID)(&Capgraph), 0);
  char Text[40];
  // The identifier is written out field by field because Data1 to Data3 are integers while Data4
  // is a run of bytes. The result is lower-case text without braces, the form that
  // TAVISK_CAPGRAPH_CLSID is compared in.
  std::snprintf(Text, sizeof Text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                Capgraph.Data1, Capgraph.Data2, Capgraph.Data3, Capgraph.Data4[0],
                Capgraph.Data4[1], Capgraph.Data4[2], Capgraph.Data4[3], Capgraph.Data4[4],
                Capgraph.Data4[5], Capgraph.Data4[6], Capgraph.Data4[7]);
  EXPECT_STREQ(Text, TAVISK_CAPGRAPH_CLSID);
}

// Passes null once for each output pointer of the listed exports, expecting a code in return and
// not a crash. The other arguments are valid, so the refusal can only be due to the pointer.
TEST_F(QualtabInstalled, ANullOutputIsRefusedWithACode) {
  const int Refused = QUALTAB_E_NULL_ARGUMENT;
  int Value = 0;
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetLangID)(nullptr), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetModelCode)(nullptr), Refused);
  // This export has two outputs, and either one being null is enough for a refusal.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetImageSize)(nullptr, &Value, 0), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetImageSize)(&Value, nullptr, 0), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetTapeQualityInfo)(0, nullptr), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetMixerDeviceName)(nullptr), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQvxcomGUID)(nullptr), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionFromMQ)(nullptr, QUALTAB_MQ_SP), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQualityCaptionWithTypeFromTQ)(nullptr, 0), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionSH)(nullptr), Refused);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryName)(nullptr, 1), Refused);
  // The same calls with somewhere to write still answer.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetLangID)(&Value), 0);
  char Caption[QUALTAB_CAPTION_SIZE];
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionFromMQ)(Caption, QUALTAB_MQ_SP), 0);
}

// Follows the answers that combine tables: captions built from a list and a row, conversions by
// fixed code or by row, and decode levels.
TEST_F(QualtabInstalled, CaptionsConversionsAndDecodeLevels) {
  char Buf[QUALTAB_EXP_SIZE] = "";
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQualityCaptionLP)(Buf), 0);
  EXPECT_STREQ(Buf, "LP MPEG1");
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQualityCaptionWithTypeLP)(Buf), 0);
  // A whole number of megabits shows that the row's rate is at least 1900000. A lower rate would
  // be printed with a decimal, as in "1.4Mbps".
  EXPECT_STREQ(Buf, "LP MPEG1 2Mbps");
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionLongSH)(Buf), 0);
  EXPECT_STREQ(Buf, "Super high quality");
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionFromTQ)(Buf, 3), 0);
  EXPECT_STREQ(Buf, "HQ");
  // Contents quality 13 belongs to tape quality 2, whose row supplies the MPEG type and the rate.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetQualityCaptionWithTypeFromCQ)(Buf, 13), 0);
  EXPECT_STREQ(Buf, "SP MPEG2 4Mbps");
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryName)(Buf, 44), 0);
  EXPECT_STREQ(Buf, "United Kingdom");
  // Region 7 has no name in the installed list. Region names have no second list to fall back on,
  // so the miss is reported directly.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryName)(Buf, 7), QUALTAB_E_NO_REGION_NAME);

  // Quality 3 lies outside the fixed codes, so 148 proves that the row was read. In the lines
  // below, 149 is likewise found in a row, while 146 is answered by the fixed list.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabTQtoSsxQ)(3), 148);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSsxQtoTQ)(149), 4);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSsxQtoTQ)(146), 1);
  // Code 3 stands for a quality this model cannot record. The conversion goes on with that unknown
  // quality and fails only when no row is found for it, hence the row code.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSsxQtoCQ)(3), QUALTAB_E_NO_ROW_CQ);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabMQtoTQ)(7), QUALTAB_E_BAD_MQ);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabMQtoSSXQ)(3), 148);

  // Qualities 0 and 4 decode at levels 1 and 2 by themselves. Together they give 1, while 4 with 3
  // gives 2, so the answer depends on the pair and not on quality 4 alone.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetDecordLv)(0), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetDecordLv)(4), 2);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetDecordLvWhenRecording)(4, 0), 1);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetDecordLvWhenRecording)(4, 3), 2);
}

// The region lives both in the library's memory and in the model file. The test first changes it
// through the library and then behind its back, to show when each copy is used.
TEST_F(QualtabInstalled, StoredRegionReachesOtherProcessesThroughReload) {
  auto Set = TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode);
  auto Get = TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode);
  auto Reload = TAVISK_EXPORT_OF(*Qualtab, QualtabReload);
  auto Standard = TAVISK_EXPORT_OF(*Qualtab, QualtabGetColorStandardFromModel);

  ASSERT_EQ(Set(44), 0);
  EXPECT_EQ(Get(), 44);
  // The video standard follows the region at once, without a reload: 0x100 for region 44 and,
  // further down, 0x2 for region 81.
  EXPECT_EQ(Standard(), 0x100);
  EXPECT_EQ(GetPrivateProfileInt("Locale", "RegionNo", 0, modelFile().c_str()), 44u);
  EXPECT_EQ(Reload(), 0); // our own change: nothing to do
  EXPECT_EQ(Get(), 44);

  // Another process stores region 81 in the file.
  ASSERT_TRUE(WritePrivateProfileString("Locale", "RegionNo", "81", modelFile().c_str()));
  // The getter answers from memory, so the edit made in the file stays invisible until the reload
  // on the next line.
  EXPECT_EQ(Get(), 44);
  EXPECT_EQ(Reload(), 0);
  EXPECT_EQ(Get(), 81);
  EXPECT_EQ(Standard(), 0x2);
}

TEST_F(QualtabInstalled, FailedReloadLeavesEveryTableAnsweringItsEmptyCode) {
  std::string Folder = installation().InstallFolder;
  // The edit makes the file differ from what was loaded, and its value 33 later proves that the
  // recovering reload read the file again.
  ASSERT_TRUE(WritePrivateProfileString("Locale", "RegionNo", "33", modelFile().c_str()));
  ASSERT_TRUE(DeleteFile((Folder + "\\qualtab.str").c_str()));
  // The data files are also missing from the test program's folder.
  tavisk::kernel::resetMessageBoxes();
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabReload)(), QUALTAB_E_RELOAD);
  // Exactly one box is expected for the whole failed reload, not one for each table.
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);

  // The marker text shows afterwards that the failing caption call wrote nothing into the buffer.
  char Buf[QUALTAB_EXP_SIZE] = "~";
  // Only the caption file was deleted, yet the quality and model tables are empty as well. A
  // failed reload drops all three, so callers never see a mixture of old and new tables.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetMuxBitrate)(0), QUALTAB_E_QUALITY_EMPTY);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode)(), QUALTAB_E_MODEL_EMPTY);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCaptionSP)(Buf), QUALTAB_E_CAPTION_EMPTY);
  EXPECT_STREQ(Buf, "~");

  // Once the file is back, a reload recovers.
  ASSERT_TRUE(CopyFile((installation().ProgramFolder + "\\qualtab.str").c_str(),
                       (Folder + "\\qualtab.str").c_str(), FALSE));
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabReload)(), 0);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode)(), 33);
}

TEST_F(QualtabInstalled, RegionThatCannotBeWrittenIsKeptInMemoryAndReported) {
  // A folder where the model file was: the write must fail.
  ASSERT_TRUE(DeleteFile(modelFile().c_str()));
  // A folder of the same name makes sure that the profile function cannot simply create the file
  // afresh.
  ASSERT_TRUE(CreateDirectory(modelFile().c_str(), nullptr));
  // The code reports only the failed write. The next line shows that the new region is in force in
  // memory all the same.
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(49), QUALTAB_E_REGION_WRITE);
  EXPECT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabGetCountryCode)(), 49);
}

// Data files that a test writes, in a folder INSTALLEDPATH names.
class QualtabOwnData : public tavisk::testing::TempMachineRoot {
protected:
  // Prepares only the folder and the registry value. Each test loads the library itself, because
  // its data files have to be written before that.
  void SetUp() override {
    TempMachineRoot::SetUp();
    Folder = "C:\\Data";
    ASSERT_TRUE(CreateDirectory(Folder.c_str(), nullptr));
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey,
                                            "INSTALLEDPATH", Folder, &Error))
        << Error;
  }
  void write(const char *Name, const std::string &Text) {
    std::string Path = Folder + "\\" + Name;
    // CREATE_ALWAYS replaces an earlier file of the same name. The file is opened without sharing,
    // so it has to be closed again before the library can read it.
    HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr));
    CloseHandle(File);
  }
  std::string Folder;
};

// The files hold only a few keys, so most of the answers checked here come from the defaults of
// loading.
TEST_F(QualtabOwnData, ReadsOnlyTheCountedSectionsAndDefaultsTheRest) {
  // The odd spellings "tapequalitynum", "[tq1]" and "TAPEQUALITY" test that case is ignored. The
  // count of 3 leaves [TQ3] unread, and TQ2 has no MuxBitrate so that the default of 0 can be
  // seen.
  write("qualtab.tqi", "[Common]\ntapequalitynum=3\n"
                       "[TQ0]\nTapeQuality=0\nMuxBitrate=100\n[tq1]\nTAPEQUALITY=1\nMuxBitrate=200\n"
                       "[TQ2]\nTapeQuality=2\n[TQ3]\nTapeQuality=3\nMuxBitrate=400\n");
  // The braces make the identifier unreadable to the parser on purpose. Language is left out, and
  // a ColorStandard of 0 leaves the video standard to be derived from region 33.
  write("qualtab.mdi", "[LE]\nCapgraphGUID={67bcbf90-4100-4064-9595-9cb92f6fc0a5}\n"
                       "[HW]\nColorStandard=0\n[Locale]\nRegionNo=33\n");
  // Region 33 is listed twice to show which entry wins: for region names it is the last one.
  write("qualtab.str", "[Region]\nnum=2\nNo0=33\nCaption0=France\nNo1=33\nCaption1=French Republic\n");
  std::string Error;
  // Both registry values must be in place before the library is loaded, since the model table
  // reads them at that moment.
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "QozPATH",
                                          "C:\\Qoz", &Error));
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE,
                                         std::string(tavisk::setup::SuiteKey) + "\\Pellum",
                                         "MODELCODE", 0x13, &Error));
  // A local object here, so the library is unloaded at the end of the test body, before the
  // fixture takes the machine down.
  Library Qualtab("qualtab.dll");
  ASSERT_TRUE(Qualtab.loaded()) << Qualtab.loadError();

  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetTapeQualityNum)(), 3);
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetMuxBitrate)(1), 200);
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetMuxBitrate)(2), 0);
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetMuxBitrate)(3), QUALTAB_E_BAD_TQ);
  // Quality 2 has no multiplex rate, so the answer is 0 before any decode border is looked up.
  // This file has no borders at all, and a later lookup would fail.
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetDecordLvWhenRecording)(2, 0), 0);

  // The identifier starts with other values, so the comparison with zero proves that the call
  // overwrote it.
  GUID G{1, 2, 3, {4}};
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetQvxcomGUID)(&G), 0);
  const GUID Zero{};
  EXPECT_EQ(std::memcmp(&G, &Zero, sizeof G), 0) << "a braced identifier does not parse";
  int Language = 0;
  TAVISK_EXPORT_OF(Qualtab, QualtabGetLangID)(&Language);
  EXPECT_EQ(Language, GetSystemDefaultLangID());
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetColorStandardFromModel)(), 0x40000);
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabIsExistsQoz)(), 1);
  int Model = 0;
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetModelCode)(&Model), 0);
  EXPECT_EQ(Model, 0x13);
  // With no AvailableRegionNum key the list is loaded empty. The count is then 0, and even index 0
  // is out of range, which differs from the code for an unloaded table.
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetAvailableCountryNum)(), 0);
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetAvailableCountryCode)(0), QUALTAB_E_BAD_REGION_INDEX);

  char Name[QUALTAB_REGION_NAME_SIZE] = "";
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetCountryName)(Name, 33), 0);
  EXPECT_STREQ(Name, "French Republic");
  char Caption[QUALTAB_CAPTION_SIZE] = "~";
  // The caption file has only a [Region] section, so every other caption list is loaded empty and
  // the search finds nothing.
  EXPECT_EQ(TAVISK_EXPORT_OF(Qualtab, QualtabGetCaptionVL)(Caption), -161);
}

TEST_F(QualtabOwnData, MissingFilesRefuseTheLoadAndNameTheFirstOneMissing) {
  // INSTALLEDPATH lacks qualtab.str, and the test program's folder has none
  // of the files: the message names the program folder's first file.
  write("qualtab.tqi", "");
  write("qualtab.mdi", "");
  // Clears boxes left from earlier, so that the ones counted below belong to this load alone.
  tavisk::kernel::resetMessageBoxes();
  Library Qualtab("qualtab.dll");
  EXPECT_FALSE(Qualtab.loaded());
  // This is the platform's error for a library whose entry point reports failure: the file was
  // found, but it refused to start.
  EXPECT_EQ(Qualtab.loadError(), DWORD(ERROR_DLL_INIT_FAILED));
  std::vector<tavisk::kernel::ShownMessageBox> Shown = tavisk::kernel::takeShownMessageBoxes();
  // Stops the test unless there is exactly one box, since Shown[0] is read below.
  ASSERT_EQ(Shown.size(), 1u);
  char Program[MAX_PATH];
  DWORD N = GetModuleFileName(nullptr, Program, MAX_PATH);
  std::string ProgramFolder(Program, N);
  // Keeps everything up to and including the last backslash, so that a file name can be added
  // directly.
  ProgramFolder.resize(ProgramFolder.rfind('\\') + 1);
  EXPECT_EQ(Shown[0].Text, ProgramFolder + "qualtab.tqi is not exist.");
  EXPECT_TRUE(Shown[0].Type & MB_ICONERROR);
}

TEST_F(QualtabOwnData, FilesMissingFromTheInstallationAreTakenFromTheProgramsFolder) {
  // Two rows here, five beside the program; qualtab.str only there.
  write("qualtab.tqi", "[Common]\nTapeQualityNum=2\n");
  // The model file exists, though empty, so qualtab.str is the only one missing from this folder.
  write("qualtab.mdi", "");
  // The result matches the five rows beside the program and not the two written here. One missing
  // file therefore moves the whole set to the other folder, and files from two places are not
  // mixed.
  EXPECT_EQ(runProgram(QUALTAB_PROBE), 5u);
}

TEST_F(QualtabInstalled, AProgramThatLinksTheLibraryStartsOnlyWithItsDataFiles) {
  // A separate program is needed because a linked library is loaded before main starts, which this
  // already running test could not show. The first run, with all files present, proves that the
  // later refusal is due to the deleted one.
  EXPECT_EQ(runProgram(QUALTAB_LINKED), 5u);
  ASSERT_TRUE(DeleteFile(modelFile().c_str()));
  EXPECT_EQ(runProgram(QUALTAB_LINKED), 1u); // refused before main went on
}

} // namespace
