// The crossbar filter of the TV graph as the graph manager sees it: its pins
// by name and index, and which input feeds the video and audio decoder
// outputs. Lookups never fail with an error code: they answer -1 or no name
// and leave an error line in the trace.
#pragma once

#include "capgraph/trace_file.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/tv_interfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace capgraph {

class CCrossbarCtrl {
public:
  explicit CCrossbarCtrl(CTraceFile *Trace);
  ~CCrossbarCtrl();
  CCrossbarCtrl(const CCrossbarCtrl &) = delete;
  CCrossbarCtrl &operator=(const CCrossbarCtrl &) = delete;

  HRESULT GetAllPins(IBaseFilter *Crossbar);
  long InputIndexOfName(const std::string &Name) const;
  std::optional<std::string> NameOfInputIndex(long Index) const;
  long InputPinOfType(IAMCrossbar *Crossbar, long PhysicalType) const;
  long OutputPinOfType(IAMCrossbar *Crossbar, long PhysicalType) const;
  long RoutedInput(IAMCrossbar *Crossbar, long Output) const;
  long RoutedVideoInput(IAMCrossbar *Crossbar) const;
  long RoutedAudioInput(IAMCrossbar *Crossbar) const;
  std::optional<std::string> RoutedVideoInputName(IAMCrossbar *Crossbar) const;
  // The pin with a reference added: 0, or -1 when there is none.
  long InputPin(long Index, IPin **Pin) const;
  long OutputPin(long Index, IPin **Pin) const;

private:
  struct PinEntry {
    IPin *Pin = nullptr;
    long Index = 0;
    std::string Name;
  };
  long pinOfType(IAMCrossbar *Crossbar, BOOL Input, long PhysicalType) const;
  static long pinAt(const std::vector<PinEntry> &List, long Index, IPin **Pin);

  CTraceFile *Trace;
  std::vector<PinEntry> Inputs;
  std::vector<PinEntry> Outputs;
};

} // namespace capgraph
