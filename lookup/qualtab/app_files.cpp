// Finding, loading, reloading and writing back qualtab's data files.
#include "lookup/qualtab/app.h"

#include "lookup/qualtab/table_loader.h"
#include "lookup/regvalue.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <string>

namespace qualtab {

static constexpr const char *MessageCaption = "qualtab";

static void showError(const std::string &Text) {
  MessageBox(nullptr, Text.c_str(), MessageCaption, MB_OK | MB_ICONERROR);
}

static bool isFile(const std::string &Path) {
  DWORD Attributes = GetFileAttributes(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static const char *const DataFiles[] = {QualityFileName, ModelFileName, CaptionFileName};

// The first data file missing from Folder, or null when all three are there.
static const char *firstMissing(const std::string &Folder) {
  for (const char *Name : DataFiles) {
    if (!isFile(Folder + Name))
      return Name;
  }
  return nullptr;
}

static std::string withBackslash(std::string Folder) {
  if (Folder.empty() || Folder.back() != '\\')
    Folder += '\\';
  return Folder;
}

// The folder of the three files: the installation folder the registry names,
// else the folder of the running program. Empty after telling the user which
// file is missing.
static std::string locateDataFolder() {
  std::optional<std::string> Installed =
      lookup::readRegString(HKEY_LOCAL_MACHINE, lookup::SuiteKey, "INSTALLEDPATH", 256);
  if (Installed && !Installed->empty()) {
    std::string Folder = withBackslash(*Installed);
    if (!firstMissing(Folder))
      return Folder;
  }

  char Program[MAX_PATH] = "";
  DWORD N = GetModuleFileName(nullptr, Program, MAX_PATH);
  std::string Folder(Program, N);
  size_t Slash = Folder.rfind('\\');
  Folder = Slash == std::string::npos ? std::string() : Folder.substr(0, Slash + 1);
  const char *Missing = firstMissing(Folder);
  if (!Missing)
    return Folder;
  showError(Folder + Missing + " is not exist.");
  return {};
}

bool CQualtabApp::loadAll() {
  std::string Found = locateDataFolder();
  if (Found.empty())
    return false;
  Folder = Found;
  if (!loadQualityTable(*Quality, Folder)) {
    showError("TQInfoTbl Load error");
    return false;
  }
  if (!loadModelTable(*Model, Folder)) {
    showError("ModelInfoTbl Load error");
    return false;
  }
  if (!loadCaptionTable(*Captions, Folder)) {
    showError("StrInfoTbl Load error");
    return false;
  }
  return true;
}

void CQualtabApp::freeAll() {
  Quality->Contents.reset();
  Model->Contents.reset();
  Captions->Contents.reset();
}

QualtabResult CQualtabApp::storeRegion(int Region) {
  if (!Model->Contents)
    return Model->fail(QUALTAB_E_MODEL_EMPTY);
  Model->Contents->RegionNo = Region;
  std::string Text = std::to_string(Region);
  if (!WritePrivateProfileString("Locale", "RegionNo", Text.c_str(), Model->Path.c_str()))
    return Model->fail(QUALTAB_E_REGION_WRITE);
  return 0;
}

QualtabResult CQualtabApp::reloadIfRegionChanged() {
  // Another process that stored a region changed the file, not our tables;
  // the region is the one value that tells whether ours are stale.
  if (Model && Model->Contents) {
    int32_t InFile =
        static_cast<int32_t>(GetPrivateProfileInt("Locale", "RegionNo", 0, Model->Path.c_str()));
    if (InFile == Model->Contents->RegionNo)
      return 0;
  }
  freeAll();
  return loadAll() ? 0 : fail(QUALTAB_E_RELOAD);
}

} // namespace qualtab
