// A mixer stand-in for the display's tests: it answers the mute state and
// volume the test sets and keeps what it is told. Apart from the tests'
// drawing, since the component's header brings bitmap types of its own.
#pragma once

#include "platform/mfc/mfc.h"

#include <memory>

struct IQvxlMixer;

namespace tvdeck::test {

class OsdMixerStandIn {
public:
  OsdMixerStandIn();
  ~OsdMixerStandIn();
  IQvxlMixer *mixer();

  DWORD Muted = 0, Volume = 0;

private:
  struct Part;
  std::unique_ptr<Part> Self;
};

} // namespace tvdeck::test
