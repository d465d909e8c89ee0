// A temporary machine root with the graph module and the test transform
// registered, COM initialised, and a fresh graph manager.
#pragma once

#include "filters/test_filters.h"

#include <gtest/gtest.h>
#include <string>

namespace tavisk::dshow::test {

class GraphTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Adds Filter to the graph under Name, keeping the fixture's reference.
  IBaseFilter *add(IBaseFilter *Filter, const char *Name);
  // Source and a recording renderer in the graph, the source rendered into
  // it; the filters stay the fixture's.
  RecordingRenderer *renderInto(NumberedSource *Source);
  // Waits (without polling) until the graph's clock has gone StreamTime past
  // the graph's start.
  void waitForStreamTime(REFERENCE_TIME StreamTime);
  // Registers a module's classes through its DllRegisterServer.
  static HRESULT registerModule(const std::string &HostPath);
  // Events waiting in the graph, drained.
  std::vector<LONG> drainEvents();

  IGraphBuilder *Graph = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  IMediaSeeking *Seeking = nullptr;
  IMediaFilter *Filter = nullptr;
  std::vector<IBaseFilter *> Added;

private:
  std::string Root;
};

} // namespace tavisk::dshow::test
