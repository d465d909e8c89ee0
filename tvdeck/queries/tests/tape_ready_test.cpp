// The check before a tape plays, on the database's own records.
#include "tvdeck/queries/tape_ready.h"
#include "tvdeck/queries/tests/queries_fixture.h"

#include <gtest/gtest.h>

namespace {

using tvdeck::test::TapeQueriesTest;

class TapeReadiness : public TapeQueriesTest {};

TEST_F(TapeReadiness, APlainTapeIsReadyAndAnUnreadableOrLockedOneIsNot) {
  const DWORD Plain = tapeWith({});
  const DWORD Locked = tapeWith({});
  ASSERT_EQ(KavoSetTapePassword(Window, Locked, "secret"), 0u);
  struct Case {
    const char *Name;
    DWORD Tape;
    UINT Message;
  } Cases[] = {{"plain", Plain, tvdeck::TapeReady},
               {"with a password", Locked, tvdeck::TapeLocked},
               {"no such tape", Plain + 1000, tvdeck::TapeUnreachable},
               {"tape 0", 0, tvdeck::TapeUnreachable}};
  for (const Case &C : Cases)
    EXPECT_EQ(tvdeck::tapeReadiness(Window, C.Tape), C.Message) << C.Name;
  // Taking the password off makes the tape ready again.
  ASSERT_EQ(KavoSetTapePassword(Window, Locked, ""), 0u);
  EXPECT_EQ(tvdeck::tapeReadiness(Window, Locked), tvdeck::TapeReady);
}

} // namespace
