// Hand-written list data for the tests of the list ID rewrite. Every byte
// that is neither a count nor a tape ID is a running pattern, so that a
// stray write shows; the pattern never spells "HEEX".
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace vaultdb::test {

struct ListLayout {
  std::vector<uint32_t> References; // 8-byte entries
  std::vector<uint32_t> Clips;      // 96-byte entries
  bool Extension = false;           // the "HEEX" block and one 128-byte entry per clip
  std::vector<uint32_t> Trailing;   // 192-byte entries behind the extension
  size_t Tail = 0;                  // bytes behind everything
};

inline std::string listData(const ListLayout &L) {
  const size_t R = L.References.size(), C = L.Clips.size(), T = L.Trailing.size();
  const size_t Size = 16 + R * 8 + C * 96 + (L.Extension ? 224 + C * 128 + T * 192 : 0) + L.Tail;
  std::string Data(Size, '\0');
  for (size_t I = 0; I < Size; ++I)
    Data[I] = char(I * 7 + 3);
  auto put = [&](size_t At, uint32_t Value, size_t Width) {
    for (size_t I = 0; I < Width; ++I)
      Data[At + I] = char(uint8_t(Value >> (8 * I)));
  };
  put(12, uint32_t(R), 2);
  put(14, uint32_t(C), 2);
  size_t At = 16;
  for (uint32_t Id : L.References)
    put(At + 4, Id, 4), At += 8;
  for (uint32_t Id : L.Clips)
    put(At + 4, Id, 4), At += 96;
  if (L.Extension) {
    std::memcpy(&Data[At], "HEEX", 4);
    put(At + 8, uint32_t(T), 4);
    At += 224 + C * 128; // the 128-byte entries name no tape
    for (uint32_t Id : L.Trailing)
      put(At + 4, Id, 4), At += 192;
  }
  return Data;
}

// The shapes list data comes in. Each names the tapes A and B, and the tape
// OtherTape that no test renames, in every kind of entry it has.
struct ListVariant {
  const char *Name;
  bool Extension;
  bool Trailing; // 192-byte entries in the extension
  size_t Tail;
};
inline constexpr uint32_t OtherTape = 4711;
inline constexpr ListVariant ListVariants[] = {
    {"Plain", false, false, 0},
    // 224 bytes and more behind the entries that do not begin with "HEEX"
    // are no extension: read as one, their count would promise far more.
    {"PlainWithBytesBehind", false, false, 224 + 128 + 192},
    {"Extension", true, true, 0},
    {"ExtensionWithBytesBehind", true, true, 40},
    {"ExtensionWithoutTrailing", true, false, 0},
};
inline void PrintTo(const ListVariant &V, std::ostream *Out) { *Out << V.Name; }

inline ListLayout listNaming(const ListVariant &V, uint32_t A, uint32_t B) {
  ListLayout L;
  L.References = {A, OtherTape, B, A};
  L.Clips = {B, A, OtherTape};
  L.Extension = V.Extension;
  if (V.Trailing)
    L.Trailing = {OtherTape, A, B};
  L.Tail = V.Tail;
  return L;
}

} // namespace vaultdb::test
