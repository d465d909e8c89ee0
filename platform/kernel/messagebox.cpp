/*
 * Settles each message box from the first source that has an answer: the queue of scripted
 * answers, then the installed backend, then the default button of the box's type. Every box is
 * recorded with its answer until takeShownMessageBoxes collects it. All of this shares one state
 * behind one lock, and the scripted answers from the environment are read at the first box or
 * queued answer.
 */
#include "platform/kernel/messagebox.h"

#include "platform/kernel/internal/messagebox.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace tavisk::kernel {

namespace {
struct MessageBoxState {
  std::mutex Lock;
  bool EnvironmentRead = false;
  std::deque<int> Answers;
  std::vector<ShownMessageBox> Shown;
  MessageBoxBackend Backend;
};
} // namespace

static MessageBoxState &state() {
  static MessageBoxState *State = new MessageBoxState;
  return *State;
}

// Answers scripted for the whole process by its starter.
static void readEnvironment(MessageBoxState &S) {
  if (S.EnvironmentRead)
    return;
  S.EnvironmentRead = true;
  // A list such as "6,7" queues 6 and then 7; reading stops at the first item that is not a
  // number.
  const char *List = std::getenv("TAVISK_MESSAGEBOX_ANSWERS");
  while (List && *List) {
    char *End = nullptr;
    long Answer = std::strtol(List, &End, 10);
    if (End == List)
      break;
    S.Answers.push_back(static_cast<int>(Answer));
    List = *End == ',' ? End + 1 : End;
  }
}

void queueMessageBoxAnswer(int Answer) {
  MessageBoxState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  // Read first, so that answers from the environment come before the ones queued by code.
  readEnvironment(S);
  S.Answers.push_back(Answer);
}

std::vector<ShownMessageBox> takeShownMessageBoxes() {
  MessageBoxState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  std::vector<ShownMessageBox> Shown;
  Shown.swap(S.Shown);
  return Shown;
}

void resetMessageBoxes() {
  MessageBoxState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  // Marks the environment as read so that its answers do not come back after a reset. The backend
  // stays installed.
  S.EnvironmentRead = true;
  S.Answers.clear();
  S.Shown.clear();
}

void setMessageBoxBackend(MessageBoxBackend Backend) {
  MessageBoxState &S = state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Backend = std::move(Backend);
}

// MB_YESNO | MB_DEFBUTTON2 selects row 4, column 1: IDNO. An unknown button set is treated as
// MB_OK.
int defaultMessageBoxAnswer(UINT Type) {
  static const int Buttons[7][3] = {
      {IDOK, 0, 0},                       // MB_OK
      {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                   // MB_YESNO
      {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, // MB_CANCELTRYCONTINUE
  };
  UINT Set = Type & MB_TYPEMASK;
  if (Set > 6)
    Set = 0;
  UINT Default = (Type & MB_DEFMASK) >> 8;
  // A default beyond the set's buttons falls back to the first.
  if (Default > 2 || Buttons[Set][Default] == 0)
    Default = 0;
  return Buttons[Set][Default];
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" int MessageBox(HWND Owner, LPCSTR Text, LPCSTR Caption, UINT Type) {
  const char *ShownText = Text ? Text : "";
  // The platform's caption when none is given.
  const char *ShownCaption = Caption ? Caption : "Error";
  MessageBoxState &S = state();
  // A copy, so the backend runs without the lock, which is not recursive, and may itself call into
  // this state.
  MessageBoxBackend Backend;
  int Answer = 0;
  {
    std::lock_guard<std::mutex> Guard(S.Lock);
    readEnvironment(S);
    if (!S.Answers.empty()) {
      // A queued 0 counts as no answer; it skips the backend and leads to the default button.
      Answer = S.Answers.front();
      S.Answers.pop_front();
    } else {
      Backend = S.Backend;
    }
  }
  if (Answer == 0 && Backend)
    Answer = Backend(Owner, ShownText, ShownCaption, Type);
  if (Answer == 0) {
    Answer = defaultMessageBoxAnswer(Type);
    std::fprintf(stderr, "[message box] %s: %s (answered %d)\n", ShownCaption, ShownText, Answer);
  }
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Shown.push_back(ShownMessageBox{Owner, ShownText, ShownCaption, Type, Answer});
  return Answer;
}
