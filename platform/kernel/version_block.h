// The version block of a module as it lies in the module's file, in the ELF
// section ".tavisk_version", so another process reads it without loading the
// module. Little-endian, all offsets from the block's start:
//
//   0   8 bytes  "TVVERS01"
//   8   u32      size of the whole block
//   12  u32      0
//   16  52 bytes VS_FIXEDFILEINFO
//   68  u32      translation: language | code page << 16
//   72  u32      number of string values
//   76  pairs    name NUL value NUL, each name at most once
//
// The string values form the one string table of the block, the table of its
// translation: "\StringFileInfo\041104b0\NAME" finds them in a block whose
// translation is 0x0411, 1200, and in no other.
//
// GetFileVersionInfo hands the block to its caller as it is; VerQueryValue
// points into it.
#pragma once

#include "platform/kernel/types.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VOS__WINDOWS32 0x00000004L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

namespace tavisk::version {

inline constexpr char Magic[8] = {'T', 'V', 'V', 'E', 'R', 'S', '0', '1'};
inline constexpr size_t FixedOffset = 16;
inline constexpr size_t TranslationOffset = FixedOffset + sizeof(VS_FIXEDFILEINFO);
inline constexpr size_t CountOffset = TranslationOffset + 4;
inline constexpr size_t StringsOffset = CountOffset + 4;
// A block's translation unless its script names another: U.S. English, Unicode.
inline constexpr WORD DefaultLanguage = 0x0409;
inline constexpr WORD DefaultCodePage = 1200;

inline constexpr DWORD translation(WORD Language, WORD CodePage) {
  return DWORD(Language) | (DWORD(CodePage) << 16);
}

static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline void putU32(std::vector<uint8_t> &Out, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    Out[At + I] = static_cast<uint8_t>(V >> (8 * I));
}

// The bytes of a block.
inline std::vector<uint8_t> encode(const VS_FIXEDFILEINFO &Fixed,
                                   const std::vector<std::pair<std::string, std::string>> &Values,
                                   DWORD Translation = translation(DefaultLanguage, DefaultCodePage)) {
  std::vector<uint8_t> Out(StringsOffset, 0);
  std::memcpy(Out.data(), Magic, sizeof Magic);
  const DWORD *Words = &Fixed.dwSignature;
  for (size_t I = 0; I < sizeof(VS_FIXEDFILEINFO) / 4; ++I)
    putU32(Out, FixedOffset + 4 * I, Words[I]);
  putU32(Out, TranslationOffset, Translation);
  putU32(Out, CountOffset, static_cast<uint32_t>(Values.size()));
  for (const auto &[Name, Value] : Values) {
    Out.insert(Out.end(), Name.begin(), Name.end());
    Out.push_back(0);
    Out.insert(Out.end(), Value.begin(), Value.end());
    Out.push_back(0);
  }
  putU32(Out, 8, static_cast<uint32_t>(Out.size()));
  return Out;
}

} // namespace tavisk::version
