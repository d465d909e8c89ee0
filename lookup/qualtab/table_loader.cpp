// Reading qualtab.tqi, qualtab.mdi and qualtab.str through the platform's
// private-profile functions, so section and key names match without regard
// to case and a missing key reads as its default.
#include "lookup/qualtab/table_loader.h"

#include "lookup/qualtab/guid_text.h"
#include "lookup/regvalue.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <new>

namespace qualtab {

namespace {

// Holds only the path. Each read passes it to the profile functions, so no file handle is kept
// between reads.
class ProfileFile {
public:
  explicit ProfileFile(std::string Path) : Path(std::move(Path)) {}

  int32_t getInt(const char *Section, const char *Key) const {
    // The platform function returns an unsigned number. The cast brings back the sign, so "-1" in
    // the file reads as -1.
    return static_cast<int32_t>(GetPrivateProfileInt(Section, Key, 0, Path.c_str()));
  }
  // At most MaxChars characters of the value.
  std::string getString(const char *Section, const char *Key, size_t MaxChars) const {
    // The extra character is for the terminator, which the size passed to the function includes.
    // The returned length leaves it out, so the resize below cuts the text to exactly what was
    // read.
    std::string Text(MaxChars + 1, '\0');
    DWORD N = GetPrivateProfileString(Section, Key, "", Text.data(),
                                      static_cast<DWORD>(Text.size()), Path.c_str());
    Text.resize(N);
    return Text;
  }
  // A count read from the file; a negative one counts as 0.
  size_t getCount(const char *Section, const char *Key) const {
    // Without the sign test, -1 would turn into an enormous size and the caller would try to build
    // a list of that length.
    int32_t N = getInt(Section, Key);
    return N < 0 ? 0 : static_cast<size_t>(N);
  }

  const std::string &path() const { return Path; }

private:
  std::string Path;
};

// Format must hold exactly one %u, which is why N is cast to unsigned: "Region%u" with 3 gives
// "Region3". Names longer than 63 characters are cut.
std::string keyName(const char *Format, size_t N) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, Format, static_cast<unsigned>(N));
  return Buf;
}

// The 23 keys of a "TQ%u" section, in row order.
struct RowKey {
  const char *Key;
  // A pointer to member lets one loop in loadQualityTable fill every column, with no code per key.
  int32_t QualtabQualityRow::*Column;
};
const RowKey RowKeys[] = {
    {"TapeQuality", &QualtabQualityRow::TapeQuality},
    {"SsxQuality", &QualtabQualityRow::SsxQuality},
    {"ContentsType", &QualtabQualityRow::ContentsType},
    {"ContentsType_Detail", &QualtabQualityRow::ContentsType_Detail},
    {"ContentsQuality", &QualtabQualityRow::ContentsQuality},
    {"ModelQuality", &QualtabQualityRow::ModelQuality},
    {"IsVariableBitrate", &QualtabQualityRow::IsVariableBitrate},
    {"MuxBitrate", &QualtabQualityRow::MuxBitrate},
    {"MuxBitrate_Min", &QualtabQualityRow::MuxBitrate_Min},
    {"MuxBitrate_Max", &QualtabQualityRow::MuxBitrate_Max},
    {"VideoBitrate", &QualtabQualityRow::VideoBitrate},
    {"AudioBitrate", &QualtabQualityRow::AudioBitrate},
    {"AudioCh", &QualtabQualityRow::AudioCh},
    {"AudioNumOfBit", &QualtabQualityRow::AudioNumOfBit},
    {"AudioSamplingFreq", &QualtabQualityRow::AudioSamplingFreq},
    {"ImageHeight", &QualtabQualityRow::ImageHeight},
    {"ImageWidth", &QualtabQualityRow::ImageWidth},
    {"ImageColor", &QualtabQualityRow::ImageColor},
    {"ColorStandard", &QualtabQualityRow::ColorStandard},
    {"FramerateCode", &QualtabQualityRow::FramerateCode},
    {"IsUsingQoz", &QualtabQualityRow::IsUsingQoz},
    {"EncodeType", &QualtabQualityRow::EncodeType},
    {"Hardware", &QualtabQualityRow::Hardware},
};
// This compares only the numbers of keys and columns and relies on each column being an int32_t. A
// key paired with the wrong column, or listed twice in place of another, still compiles.
static_assert(std::size(RowKeys) == sizeof(QualtabQualityRow) / sizeof(int32_t),
              "one key per column");

// These limits leave out the terminator, for which getString adds room itself.
constexpr size_t VersionChars = 63;
constexpr size_t DateChars = 15;
constexpr size_t TextChars = 255; // CapgraphGUID, MixerDevice

// Rows must already have its final size, as the loop reads one border per existing element. For
// "PlayBorder" and row 0 the keys are PlayBorder0_L, PlayBorder0_U and PlayBorder0_DecodeLV.
// Prefix becomes part of a format string, so it must not contain a percent sign.
void readBorders(const ProfileFile &F, const char *Prefix, std::vector<DecodeBorder> &Rows) {
  for (size_t N = 0; N < Rows.size(); ++N) {
    std::string Base = std::string(Prefix) + "%u";
    Rows[N].Lower = F.getInt("PlayTape", keyName((Base + "_L").c_str(), N).c_str());
    Rows[N].Upper = F.getInt("PlayTape", keyName((Base + "_U").c_str(), N).c_str());
    Rows[N].DecodeLv = F.getInt("PlayTape", keyName((Base + "_DecodeLV").c_str(), N).c_str());
  }
}

// The system's default language identifier, from the host's locale.
int32_t systemLanguage() { return GetSystemDefaultLangID(); }

} // namespace

// The new contents are built apart from the table and moved in only once they are complete. If
// memory runs out while the file is being read, the table keeps its former contents and path.
bool loadQualityTable(TQInfoTbl &Table, const std::string &Folder) try {
  ProfileFile F(Folder + QualityFileName);
  auto C = std::make_unique<QualityContents>();
  // This count alone decides how many sections are read. A [TQ3] section is ignored when the count
  // is 3, and a counted section that is absent becomes a row of zeros.
  C->Rows.resize(F.getCount("Common", "TapeQualityNum"));
  C->Version = F.getString("Version", "Version", VersionChars);
  C->Date = F.getString("Version", "Date", DateChars);
  for (size_t N = 0; N < C->Rows.size(); ++N) {
    std::string Section = keyName("TQ%u", N);
    for (const RowKey &K : RowKeys)
      C->Rows[N].*K.Column = F.getInt(Section.c_str(), K.Key);
  }
  Table.Contents = std::move(C);
  Table.Path = F.path();
  return true;
} catch (const std::bad_alloc &) {
  return false;
}

bool loadModelTable(ModelInfoTbl &Table, const std::string &Folder) try {
  ProfileFile F(Folder + ModelFileName);
  auto C = std::make_unique<ModelContents>();
  // The lists get their sizes here, and the loops and readBorders calls below run over those
  // sizes. Using emplace makes each list present even when its count is 0, which keeps an empty
  // list distinct from an absent one.
  C->Regions.emplace(F.getCount("Locale", "AvailableRegionNum"));
  C->RecTq.emplace().Qualities.resize(F.getCount("RecTQ", "Num"));
  C->SimulConv.emplace(F.getCount("SimultaneousConversion", "Num"));
  C->Play.emplace().Rows.resize(F.getCount("PlayTape", "PlayBorderNum"));
  C->Rec.emplace().Rows.resize(F.getCount("PlayTape", "RecBorderNum"));

  C->Version = F.getString("Version", "Version", VersionChars);
  C->Date = F.getString("Version", "Date", DateChars);
  C->RegionNo = F.getInt("Locale", "RegionNo");
  C->Language = F.getInt("Locale", "Language");
  // A Language of 0, written or missing, means the system's language, so the stored value is
  // replaced before the table is published.
  if (C->Language == 0)
    C->Language = systemLanguage();
  for (size_t N = 0; N < C->Regions->size(); ++N)
    (*C->Regions)[N] = F.getInt("Locale", keyName("Region%u", N).c_str());
  C->RecTq->DefaultTq = F.getInt("RecTQ", "DefaultTQ");
  for (size_t N = 0; N < C->RecTq->Qualities.size(); ++N)
    C->RecTq->Qualities[N] = F.getInt("RecTQ", keyName("TQ%u", N).c_str());
  for (size_t N = 0; N < C->SimulConv->size(); ++N) {
    (*C->SimulConv)[N].FunctionId =
        F.getInt("SimultaneousConversion", keyName("FunctionID%u", N).c_str());
    (*C->SimulConv)[N].Permit = F.getInt("SimultaneousConversion", keyName("Permit%u", N).c_str());
  }
  // Playing and recording borders share the [PlayTape] section and are told apart only by the key
  // names.
  C->Play->IsVariable = F.getInt("PlayTape", "IsVariable_Normal");
  C->Play->VariableMode = F.getInt("PlayTape", "VariableMode_Normal");
  readBorders(F, "PlayBorder", C->Play->Rows);
  C->Rec->IsVariable = F.getInt("PlayTape", "IsVariable_Recording");
  // The key is spelled with a blank after the underscore in every model file.
  C->Rec->VariableMode = F.getInt("PlayTape", "VariableMode_ Recording");
  readBorders(F, "RecBorder", C->Rec->Rows);
  C->Is3DigitType = F.getInt("RemoCon", "Is3DigitType");
  C->ThreeDigitChTimer = F.getInt("RemoCon", "3DigitChTimer");
  // Text that does not parse, including a missing key, ends as the all-zero identifier and does
  // not fail the load. An identifier in braces is one such text.
  if (!parseUuidText(F.getString("LE", "CapgraphGUID", TextChars), &C->CapgraphGuid))
    C->CapgraphGuid = GUID{};
  C->TunerType = F.getInt("LE", "TunerType");
  C->BilingualSupportType = F.getInt("LE", "BilingualSupportType");
  C->CanVideoOut = F.getInt("LE", "CanVideoOut");
  C->CanPreviewWhenRecording = F.getInt("LE", "CanPreviewWhenRecording");
  C->Hardware = F.getInt("HW", "Hardware");
  C->MixerDevice = F.getString("HW", "MixerDevice", TextChars);
  C->ColorStandard = F.getInt("HW", "ColorStandard");

  // This comes from the registry and not from the model file. A value that exists but is empty
  // counts as absent.
  std::optional<std::string> Qoz =
      lookup::readRegString(HKEY_LOCAL_MACHINE, lookup::SuiteKey, "QozPATH", 256);
  C->HasQoz = Qoz && !Qoz->empty();
  // A machine without a model code is taken as the plain model 0.
  std::string ModelKey = std::string(lookup::SuiteKey) + "\\Pellum";
  C->ModelCode = lookup::readRegDword(HKEY_LOCAL_MACHINE, ModelKey.c_str(), "MODELCODE").value_or(0);

  Table.Contents = std::move(C);
  Table.Path = F.path();
  return true;
} catch (const std::bad_alloc &) {
  return false;
}

bool loadCaptionTable(StrInfoTbl &Table, const std::string &Folder) try {
  ProfileFile F(Folder + CaptionFileName);
  auto C = std::make_unique<CaptionContents>();
  C->Version = F.getString("Version", "Version", VersionChars);
  C->Date = F.getString("Version", "Date", DateChars);
  // L picks both the description and the slot to fill, so CaptionLists must keep the order of the
  // CaptionList enumeration.
  for (size_t L = 0; L < CaptionListCount; ++L) {
    const CaptionListInfo &Info = CaptionLists[L];
    auto &List = C->Lists[L].emplace(F.getCount(Info.Section, "num"));
    for (size_t N = 0; N < List.size(); ++N) {
      // The identifier key differs between lists. The region list, for example, pairs No0 with
      // Caption0.
      List[N].Id = F.getInt(Info.Section, keyName(Info.IdKey, N).c_str());
      // Width counts the terminator, so the text is held to Width - 1 characters. A lookup can
      // then copy it with its terminator into a buffer of Width bytes.
      List[N].Text = F.getString(Info.Section, keyName("Caption%u", N).c_str(), Info.Width - 1);
    }
  }
  Table.Contents = std::move(C);
  Table.Path = F.path();
  return true;
} catch (const std::bad_alloc &) {
  return false;
}

} // namespace qualtab
