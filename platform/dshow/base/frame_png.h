// The last video frame a renderer showed, kept as it came (packed YUY2, or
// bottom-up RGB24/RGB32 as VIDEOINFOHEADER describes them), and written as a
// PNG through Cairo.
#pragma once

#include "platform/dshow/base/media_type.h"

#include <cstdint>
#include <string>
#include <vector>

class CVideoFrameStore {
public:
  // Takes the frame's bytes when the type is one it can write; else keeps
  // nothing.
  void keep(const CMediaType &Type, const BYTE *Data, LONG Length);
  bool empty() const { return Frame.empty(); }
  // Writes the frame to the host file HostPath; E_FAIL without a frame.
  HRESULT writePng(const std::string &HostPath) const;

private:
  std::vector<uint8_t> Frame;
  GUID Subtype{};
  LONG Width = 0;
  LONG Height = 0; // negative: top-down
};
