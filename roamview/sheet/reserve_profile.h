// The profile values the timer-recording pages keep ("Settings" of the
// player's profile): the local records as binary values, the dialog's
// last duration and recording mode as numbers. An interface, so the pages
// take the application's section and tests a key of their own root.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roamview::sheet {

class ReserveProfile {
public:
  virtual ~ReserveProfile() = default;
  // The bytes of a binary value; nothing when it is missing or of another type.
  virtual std::optional<std::vector<uint8_t>> binary(const std::string &Entry) = 0;
  virtual bool writeBinary(const std::string &Entry, const void *Data, size_t Size) = 0;
  virtual int number(const std::string &Entry, int Default) = 0;
  virtual bool writeNumber(const std::string &Entry, int Value) = 0;
  // A string value; empty when missing or of another type.
  virtual std::string text(const std::string &Entry) = 0;
  virtual bool writeText(const std::string &Entry, const std::string &Value) = 0;
};

// The values of an open registry key (the profile section's), which it
// closes when it goes.
class RegistryReserveProfile : public ReserveProfile {
public:
  explicit RegistryReserveProfile(HKEY SectionKey) : Key(SectionKey) {}
  ~RegistryReserveProfile() override;
  RegistryReserveProfile(const RegistryReserveProfile &) = delete;
  RegistryReserveProfile &operator=(const RegistryReserveProfile &) = delete;

  std::optional<std::vector<uint8_t>> binary(const std::string &Entry) override;
  bool writeBinary(const std::string &Entry, const void *Data, size_t Size) override;
  int number(const std::string &Entry, int Default) override;
  bool writeNumber(const std::string &Entry, int Value) override;
  std::string text(const std::string &Entry) override;
  bool writeText(const std::string &Entry, const std::string &Value) override;

private:
  HKEY Key;
};

} // namespace roamview::sheet
