// When a guide-writing thread writes the guide script: only for a model of
// region 81, only while its graph shows pictures, and then on every Nth
// such step of its wait (the count starts again after each write). Steps
// that do not count leave the count where it was.
#pragma once

namespace capgraph {

inline constexpr int GuideRegion = 81;
// The TV graph's thread steps every 200 ms and writes on the 26th; the
// playback graph's steps every 250 ms and writes on the 21st.
inline constexpr unsigned LiveGuideEvery = 26;
inline constexpr unsigned PlaybackGuideEvery = 21;

class CGuidePace {
public:
  explicit CGuidePace(unsigned Every) : Every(Every) {}

  // One time-out of the thread's wait; whether to write now.
  bool step(int Region, bool ShowsPictures) {
    if (Region != GuideRegion || !ShowsPictures)
      return false;
    if (++Counted < Every)
      return false;
    Counted = 0;
    return true;
  }

private:
  unsigned Every;
  unsigned Counted = 0;
};

} // namespace capgraph
