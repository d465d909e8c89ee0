// A scene index file (".scx") read into memory: a 324-byte header, a table
// of 45-byte scene entries and a table of 7204-byte picture entries, where
// the header says. The tables are taken only when they lie inside the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shelfview {

class SceneIndexFile {
public:
  static constexpr size_t kHeaderBytes = 324, kSceneBytes = 45, kPictureBytes = 7204;

  // The file's bytes; locate() then finds the tables.
  std::vector<uint8_t> Bytes;

  // False when it is no scene index or a table it announces passes the end
  // of the file.
  bool locate();
  uint32_t scenes() const { return Scenes; }
  uint32_t pictures() const { return Pictures; }
  // Scene entry I (I below scenes()) and the 7200 picture bytes of picture
  // entry I (I below pictures()).
  const uint8_t *scene(uint32_t I) const { return SceneTable + size_t(I) * kSceneBytes; }
  const uint8_t *picture(uint32_t I) const { return PictureTable + size_t(I) * kPictureBytes + 4; }
  // The 328-byte capsule index header the scene index stands for.
  std::array<uint8_t, 328> capsuleHeader() const;

private:
  uint32_t Scenes = 0, Pictures = 0;
  const uint8_t *SceneTable = nullptr, *PictureTable = nullptr;
};

} // namespace shelfview
