#include "platform/dshow/render/audio_clock.h"

#include <algorithm>

namespace tavisk::dshow::render {

namespace {

// A step of the steering moves the clock by at most this much, and only by
// a part of the distance: the picture's pace changes by a few per cent at
// most while the clock catches up with the device.
constexpr REFERENCE_TIME kMostStep = 2 * 10000; // 2 ms
constexpr REFERENCE_TIME kPart = 8;

} // namespace

AudioClock::~AudioClock() { stopServing(); }

void AudioClock::steer(REFERENCE_TIME Playing) {
  const REFERENCE_TIME Error = Playing - (monotonicTime() + Offset.load());
  Offset += std::clamp(Error / kPart, -kMostStep, kMostStep);
  timeChanged();
}

} // namespace tavisk::dshow::render
