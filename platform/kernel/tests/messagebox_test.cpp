// Message boxes: scripted answers, the record of what was shown, and the
// default button a headless message box takes.
#include "platform/kernel/internal/messagebox.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

using namespace tavisk::kernel;

TEST(MessageBoxTest, HeadlessMessageBoxTakesItsDefaultButton) {
  struct Case {
    // The low bits choose the set of buttons and MB_DEFBUTTON picks one by position: the third of
    // yes, no and cancel is IDCANCEL.
    UINT Type;
    int Answer;
  };
  const Case Cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
      {MB_OK | MB_DEFBUTTON4, IDOK},
  };
  // The count below needs an empty record, and a leftover queued answer would be used before the
  // default button.
  resetMessageBoxes();
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Type);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", C.Type), C.Answer);
  }
  EXPECT_EQ(takeShownMessageBoxes().size(), std::size(Cases));
}

TEST(MessageBoxTest, QueuedAnswersAreTakenInOrderAndEverythingIsRecorded) {
  resetMessageBoxes();
  queueMessageBoxAnswer(IDNO);
  queueMessageBoxAnswer(IDCANCEL);
  // The default of MB_YESNO is IDYES, so IDNO can only have come from the queue.
  EXPECT_EQ(MessageBox(nullptr, "Delete?", "Manager", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Stop?", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Done", "Manager", MB_OK), IDOK); // queue empty
  std::vector<ShownMessageBox> Shown = takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 3u);
  EXPECT_EQ(Shown[0].Text, "Delete?");
  EXPECT_EQ(Shown[0].Caption, "Manager");
  EXPECT_EQ(Shown[0].Type, MB_YESNO);
  EXPECT_EQ(Shown[0].Answer, IDNO);
  // The second box was shown with a null caption, which is recorded as "Error".
  EXPECT_EQ(Shown[1].Caption, "Error");
  EXPECT_EQ(Shown[2].Answer, IDOK);
  // Taking the record also empties it.
  EXPECT_TRUE(takeShownMessageBoxes().empty());

  // A backend answers when nothing is queued.
  setMessageBoxBackend([](HWND, const char *, const char *, UINT) { return IDRETRY; });
  // The second button would be IDCANCEL, so IDRETRY shows that the backend goes before the
  // default.
  EXPECT_EQ(MessageBox(nullptr, "again?", "x", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
  // Removes the backend, which would otherwise go on answering in later tests.
  setMessageBoxBackend({});
  resetMessageBoxes();
}
