// The application's small rules: which help topic a request opens (as the
// shell family records the help calls) and what the exit command does.
#include "tvdeck/app/help_topic.h"
#include "tvdeck/app/rerar_app.h"

#include "platform/shell/help.h"
#include "platform/shell/testing.h"

#include <gtest/gtest.h>

namespace {

using namespace tvdeck;

// Each request is one row: 0x20080 maps to topic 2001 although its low 16 bits are 0x0080, while
// 0x1E140 gives 0xE140 and 0x30000 + 63510 gives 63510. The fourth row repeats 0x20080 with
// another command, so the number counts only together with HELP_CONTEXT.
TEST(ViewerHelp, TheFramesContextHasItsTopicOthersTheirLow16BitsAndTheRestTheDefault) {
  namespace shell = tavisk::shell::testing;
  shell::resetShellRecords();
  struct Case {
    DWORD_PTR Data;
    UINT Command;
    UINT Asked;
    uint64_t Context;
  } Cases[] = {
      {0x20080, HELP_CONTEXT, HH_HELP_CONTEXT, 2001},
      {0x1E140, HELP_CONTEXT, HH_HELP_CONTEXT, 0xE140},
      {0x30000 + 63510, HELP_CONTEXT, HH_HELP_CONTEXT, 63510},
      {0x20080, HELP_FINDER, HH_DISPLAY_TOPIC, 0},
      {0, HELP_INDEX, HH_DISPLAY_TOPIC, 0},
  };
  for (const Case &C : Cases)
    showHelp("C:\\Program Files\\Tavisk\\tvdeck.chm", C.Data, C.Command);
  const std::vector<shell::HelpRecord> Calls = shell::takeHelpCalls();
  // One record per request, in request order; the loop below indexes both lists, so a differing
  // count must stop the test here.
  ASSERT_EQ(Calls.size(), std::size(Cases));
  for (size_t I = 0; I < Calls.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_TRUE(Calls[I].Html);
    EXPECT_EQ(Calls[I].File, "C:\\Program Files\\Tavisk\\tvdeck.chm");
    EXPECT_EQ(Calls[I].Command, Cases[I].Asked);
    // The 0 in the rows that ask for the default topic is only a filler and is not compared.
    if (Cases[I].Asked == HH_HELP_CONTEXT) {
      EXPECT_EQ(Calls[I].Context, Cases[I].Context);
    }
  }
}

// The refusal is decided before the full-screen choice: a requested recording gives 0 in both
// window modes. Once a timer recording runs as well, the same request no longer counts and
// WM_CLOSE comes back.
TEST(ViewerExit, AnOwnRecordingKeepsTheViewerUnlessATimerRecordingTookOver) {
  struct Case {
    bool Requested, Recording, FullScreen;
    UINT Action;
  } Cases[] = {
      {false, false, false, WM_CLOSE},
      {false, false, true, WM_FRAME_EXIT_REQUEST},
      {true, false, false, 0},
      {true, false, true, 0},
      {true, true, false, WM_CLOSE},
      {false, true, true, WM_FRAME_EXIT_REQUEST},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(CRerarApp::exitAction(C.Requested, C.Recording, C.FullScreen), C.Action)
        << C.Requested << C.Recording << C.FullScreen;
}

} // namespace
