// The records one call of the library works on: the capture inputs, the
// channel table's entries and each input's picture settings.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace tunerprefs {

// How the country of the call picks channels and whether it fine-tunes.
enum class CountryClass { Japan, UnitedStates, Other };

CountryClass countryClassOf(int CountryCode);

// One capture input, from input subkey n of the capture component's key.
struct InputEntry {
  int InputNumber = 0;
  int Channel = 0;
  int Band = 0;
  std::string Name;
};

// One line of the channel table, in table order.
struct ChannelEntry {
  uint32_t InputIndex = 0;
  uint16_t ColourCode = 0;
  uint16_t ChannelId = 0;
  uint16_t Button = 0;
  uint16_t Kind = 0;
  uint32_t FineTune = 0;
  std::string Caption;
  std::string Text;
};

// The stored picture of one input, in input-table order.
struct PictureSettings {
  int InitFlag = 0;
  int InputNumber = 0;
  int Brightness = 0;
  int Contrast = 0;
  int Hue = 0;
  int Saturation = 0;
};

// The longest caption and text the channel table keeps, in bytes.
inline constexpr size_t MaxCaptionBytes = 255;
inline constexpr size_t MaxTextBytes = 1023;

// Text cut to at most MaxBytes bytes, never inside a UTF-8 character.
std::string cutUtf8(const std::string &Text, size_t MaxBytes);

} // namespace tunerprefs
