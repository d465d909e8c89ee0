// The machine's video input table (one registry subkey per input, written
// by the installation) and the per-user picture settings of each input.
// Loaded once when the component is made; a table that does not load
// answers E_FAIL to every question about it.
#pragma once

#include "capgraph/capgraph.h"

#include <string>
#include <vector>

namespace capgraph {

// What the model tells the table: its hardware code and colour standard.
struct ModelInfo {
  int HardwareCode = 0;
  DWORD ColorStandard = 0;
  static ModelInfo current(); // from the model table
};

// "PAL", "SECAM" or "NTSC" for a model's analog video standard bits.
const char *colorStandardName(DWORD Standard);

struct PictureSettings {
  DWORD Initialised = 0;
  DWORD Brightness = 0, Contrast = 0, Hue = 0, Saturation = 0;
};

class CInputTable {
public:
  explicit CInputTable(const ModelInfo &Model = ModelInfo::current());

  bool failed() const { return Failed; }
  HRESULT GetInputNum(DWORD *Count) const;
  HRESULT GetInputInfo(DWORD Index, InputRecord *Record) const;
  HRESULT CrossbarNames(DWORD Index, std::string *Video, std::string *Audio, std::string *SVideo) const;
  // A settings key that does not exist yet reads as not initialised.
  HRESULT ReadPictureSettings(DWORD Input, PictureSettings *Settings) const;
  HRESULT WritePictureSettings(DWORD Input, DWORD Bri, DWORD Con, DWORD Hue, DWORD Sat) const;
  HRESULT ChToIndex(DWORD Channel, DWORD *Index) const;
  HRESULT IndexToCh(DWORD Index, DWORD *Channel) const;
  static bool IsExternalInput(DWORD Channel);
  static bool IsNotExternalInput(DWORD Channel) { return !IsExternalInput(Channel); }

  // The per-user key that holds an input's picture settings.
  std::string pictureKey(DWORD Input) const;

private:
  void makePictureDefaults();
  bool load();
  const InputRecord *find(DWORD Index) const;

  ModelInfo Model;
  bool Failed = false;
  DWORD Count = 0;
  std::vector<InputRecord> Records;
};

} // namespace capgraph
