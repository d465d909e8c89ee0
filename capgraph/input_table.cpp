/*
 * Loads the table of video inputs from the machine's registry, keeps each user's picture settings
 * per input, and converts between channels and input indexes through the channel database. The
 * constructor first creates missing picture values, then loads the table. If loading fails, the
 * records are dropped and the lookups, picture settings and conversions answer E_FAIL from then
 * on. The model decides whether an input has one set of picture settings or one for each colour
 * standard, and both creating and reading follow that choice.
 */
#include "capgraph/input_table.h"

#include "capgraph/reg_key.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"

#include <algorithm>

namespace capgraph {

namespace {

constexpr DWORD DefaultInputCount = 2;
constexpr int TassokHardware = 3;
const char *const PictureValues[] = {"VideoProcAmpConfig InitFlag", "VideoProcAmpConfig Bri",
                                     "VideoProcAmpConfig Con", "VideoProcAmpConfig Hue",
                                     "VideoProcAmpConfig Sat"};

std::string inputKey(DWORD Input) { return std::string(CapgraphKey) + "\\Input" + std::to_string(Input); }

// All five values 0 in a new key, and 0 in the ones missing from an old one.
void fillDefaults(const std::string &Path) {
  RegKey Key;
  bool Created = false;
  if (!Key.Create(HKEY_CURRENT_USER, Path, &Created))
    return;
  // Values already present are kept, so a user's settings survive. ReadPictureSettings needs all
  // five and fails if one is missing.
  for (const char *Name : PictureValues)
    if (Created || !Key.Has(Name))
      Key.SetDword(Name, 0);
}

} // namespace

ModelInfo ModelInfo::current() {
  ModelInfo Info;
  Info.HardwareCode = QualtabGetHardwareNameCodeFromModel();
  Info.ColorStandard = DWORD(QualtabGetColorStandardFromModel());
  return Info;
}

const char *colorStandardName(DWORD Standard) {
  // PAL is tested first and wins if bits of both groups are set. For example 0x10 gives PAL,
  // 0x1000 gives SECAM, and 0x1 or 0 gives NTSC.
  if (Standard & 0x100FF0)
    return "PAL";
  if (Standard & 0xFF000)
    return "SECAM";
  return "NTSC";
}

CInputTable::CInputTable(const ModelInfo &TheModel) : Model(TheModel) {
  makePictureDefaults();
  Failed = !load();
  // load() may have added some records before it failed, and a partial table must not remain.
  if (Failed)
    Records.clear();
}

void CInputTable::makePictureDefaults() {
  RegKey User;
  User.Create(HKEY_CURRENT_USER, CapgraphKey);
  // This count has a default of 2, whereas load() fails without a stored one, so picture settings
  // can be created even when the table is unusable.
  DWORD Inputs = readDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", DefaultInputCount);
  for (DWORD Input = 0; Input < Inputs; ++Input) {
    // With two inputs this hardware gets six sets of values, three under each input; other
    // hardware gets two.
    if (Model.HardwareCode != TassokHardware) {
      fillDefaults(inputKey(Input));
      continue;
    }
    // Every colour standard the model may have, NTSC included, so that the
    // first tuning of any model finds its settings.
    RegKey Parent;
    Parent.Create(HKEY_CURRENT_USER, inputKey(Input));
    for (const char *Standard : {"PAL", "SECAM", "NTSC"})
      fillDefaults(inputKey(Input) + "\\" + Standard);
  }
}

bool CInputTable::load() {
  RegKey Machine;
  if (!Machine.Open(HKEY_LOCAL_MACHINE, CapgraphKey) || !Machine.QueryDword("Input Num", &Count) || Count == 0)
    return false;
  for (DWORD N = 0; N < Count; ++N) {
    RegKey Sub;
    // Keys must run from Input0 to Input(Count - 1) without a gap, since one missing key fails the
    // whole table.
    if (!Sub.Open(HKEY_LOCAL_MACHINE, std::string(CapgraphKey) + "\\Input" + std::to_string(N)))
      return false;
    InputRecord R;
    if (!Sub.QueryDword("Index", &R.Index) || !Sub.QueryDword("Type", &R.Type) ||
        !Sub.QueryString("Application Disp", &R.ApplicationDisp) ||
        !Sub.QueryString("AudioMixer Source", &R.AudioMixerSource))
      return false;
    // These two names are optional, so their results are not checked; every other value is
    // required.
    Sub.QueryString("Crossbar Video Name", &R.CrossbarVideoName);
    Sub.QueryString("Crossbar SVideo Name", &R.CrossbarSVideoName);
    if (!Sub.QueryString("Crossbar Audio Name", &R.CrossbarAudioName) || !Sub.QueryDword("Channel", &R.Channel))
      return false;
    Records.push_back(std::move(R));
  }
  return true;
}

// Searches by the stored Index value, which need not equal the number in the key's name. The first
// match wins, and the pointer leads into Records, which does not change after construction.
const InputRecord *CInputTable::find(DWORD Index) const {
  auto It = std::find_if(Records.begin(), Records.end(), [&](const InputRecord &R) { return R.Index == Index; });
  return It == Records.end() ? nullptr : &*It;
}

HRESULT CInputTable::GetInputNum(DWORD *Count) const {
  if (Failed || !Count)
    return E_FAIL;
  *Count = this->Count;
  return S_OK;
}

HRESULT CInputTable::GetInputInfo(DWORD Index, InputRecord *Record) const {
  const InputRecord *R = Failed ? nullptr : find(Index);
  if (!R || !Record)
    return E_FAIL;
  *Record = *R;
  return S_OK;
}

// Video, Audio and SVideo must all point to strings; they are written only when the index is
// found.
HRESULT CInputTable::CrossbarNames(DWORD Index, std::string *Video, std::string *Audio, std::string *SVideo) const {
  const InputRecord *R = Failed ? nullptr : find(Index);
  if (!R)
    return E_FAIL;
  *Video = R->CrossbarVideoName;
  *Audio = R->CrossbarAudioName;
  *SVideo = R->CrossbarSVideoName;
  return S_OK;
}

// Must agree with the keys made by makePictureDefaults. On the hardware with separate standards,
// input 1 with standard 0x10 leads to Input1\PAL; elsewhere it leads to Input1.
std::string CInputTable::pictureKey(DWORD Input) const {
  if (Model.HardwareCode == TassokHardware)
    return inputKey(Input) + "\\" + colorStandardName(Model.ColorStandard);
  return inputKey(Input);
}

HRESULT CInputTable::ReadPictureSettings(DWORD Input, PictureSettings *S) const {
  if (Failed)
    return E_FAIL;
  RegKey Key;
  // A key that cannot be opened counts as default settings and success, unlike an open key that
  // lacks a value.
  if (!Key.Open(HKEY_CURRENT_USER, pictureKey(Input))) {
    *S = PictureSettings{};
    return S_OK;
  }
  // Same order as PictureValues, because the loop pairs name and field by position.
  DWORD *Fields[] = {&S->Initialised, &S->Brightness, &S->Contrast, &S->Hue, &S->Saturation};
  for (size_t I = 0; I < 5; ++I)
    if (!Key.QueryDword(PictureValues[I], Fields[I]))
      return E_FAIL;
  return S_OK;
}

HRESULT CInputTable::WritePictureSettings(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) const {
  if (Failed)
    return E_FAIL;
  RegKey Key;
  if (!Key.Create(HKEY_CURRENT_USER, pictureKey(Input)))
    return E_FAIL;
  const DWORD Values[] = {Bri, Con, Hue, Sat};
  // The + 1 steps over the InitFlag name at position 0, so brightness goes to position 1 and
  // saturation to position 4.
  for (size_t I = 0; I < 4; ++I)
    if (!Key.SetDword(PictureValues[I + 1], Values[I]))
      return E_FAIL;
  // The flag is written last, so this call sets it to 1 only after all four values are stored.
  return Key.SetDword(PictureValues[0], 1) ? S_OK : E_FAIL;
}

HRESULT CInputTable::ChToIndex(DWORD Channel, DWORD *Index) const {
  uint16_t Answer = 0;
  // The database call reports success as 0. It takes 16 bits, so only the low half of Channel
  // counts, and *Index is left alone on failure.
  if (Failed || CHANDB_KavotoInputIndex(uint16_t(Channel), &Answer) != 0)
    return E_FAIL;
  *Index = Answer;
  return S_OK;
}

HRESULT CInputTable::IndexToCh(DWORD Index, DWORD *Channel) const {
  uint16_t Answer = 0;
  if (Failed || CHANDB_InputIndextoKavo(uint16_t(Index), &Answer) != 0)
    return E_FAIL;
  *Channel = Answer;
  return S_OK;
}

// An answer of 0 means yes here. No loaded table is needed, so it works even when loading failed.
bool CInputTable::IsExternalInput(DWORD Channel) { return CHANDB_IsExInputForKavo(uint16_t(Channel)) == 0; }

} // namespace capgraph
