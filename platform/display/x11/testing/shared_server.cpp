/*
 * Keeps one X server for the whole test process, owned by a GoogleTest environment that starts it
 * in SetUp and deletes it in TearDown. The pointer is null outside that span.
 */
#include "platform/display/x11/testing/shared_server.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tavisk::testing::ui {

namespace {

Xvfb *Server = nullptr;

class ServerEnvironment : public ::testing::Environment {
public:
  ServerEnvironment(int Width, int Height, std::vector<std::string> Extra)
      : Width(Width), Height(Height), Extra(std::move(Extra)) {}
  void SetUp() override {
    if (!Xvfb::installed())
      return;
    Server = new Xvfb;
    if (!Server->start(Width, Height, Extra)) {
      delete Server;
      Server = nullptr;
      return;
    }
    ::setenv("DISPLAY", Server->display().c_str(), 1);
    ::setenv("TAVISK_DISPLAY", "x11", 1);
  }
  void TearDown() override {
    delete Server;
    Server = nullptr;
  }

private:
  int Width, Height;
  std::vector<std::string> Extra;
};

} // namespace

// GoogleTest takes ownership of the environment. The returned value lets a namespace-scope
// variable's initializer make the call.
bool shareServer(int Width, int Height, std::vector<std::string> Extra) {
  ::testing::AddGlobalTestEnvironment(new ServerEnvironment(Width, Height, std::move(Extra)));
  return true;
}

Xvfb *sharedServer() { return Server; }

} // namespace tavisk::testing::ui
