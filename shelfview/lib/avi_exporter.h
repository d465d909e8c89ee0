// The AVI export library as the explorer uses it: five calls, imported by
// name from "aviexport" when an export starts. A test stands in with its
// own object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace shelfview {

class AviExporter {
public:
  virtual ~AviExporter() = default;
  // 0 when ready to take data.
  virtual int32_t Init(uint32_t BlockSize, const std::string &Pattern) = 0;
  // 0 when the block was taken.
  virtual int32_t PutStream(const uint8_t *Data, uint32_t Length) = 0;
  // Ends the conversion and completes the files.
  virtual void Exit() = 0;
};

// Null when no object can be made (the library or one of its calls is
// missing, or it made none).
using AviExporterFactory = std::function<std::unique_ptr<AviExporter>()>;
AviExporterFactory libraryAviExporter();

} // namespace shelfview
