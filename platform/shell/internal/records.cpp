/*
 * Stores what the shell calls were asked to do and hands dialogs their scripted answers. Calls
 * append records, and the testing functions take them out or reset everything. Answers form one
 * queue, filled from the environment on first use and then by queueDialogAnswer, and each is used
 * once. One lock guards all of it.
 */
#include "platform/shell/internal/records.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace tavisk::shell {

namespace {
struct Records {
  std::mutex Lock;
  std::vector<ExecuteRecord> Executes;
  std::vector<DialogRecord> Dialogs;
  std::vector<HelpRecord> Help;
  bool EnvironmentRead = false;
  // An entry without a value is a scripted cancel, which differs from an empty queue.
  std::deque<std::optional<std::string>> Answers;
};
} // namespace

static Records &records() {
  static Records *R = new Records; // never destroyed: any thread may record at exit
  return *R;
}

// Answers scripted for the whole process by whoever started it.
static void readEnvironment(Records &R) {
  // Runs with the lock held by the caller, and reads the variable at most once.
  if (R.EnvironmentRead)
    return;
  R.EnvironmentRead = true;
  const char *List = std::getenv("TAVISK_FILEDIALOG_ANSWERS");
  if (!List)
    return;
  std::string Text = List;
  // Empty entries become cancels: "a||b" queues a, a cancel, then b, and a variable set to nothing
  // queues one cancel.
  for (size_t Start = 0;;) {
    size_t Bar = Text.find('|', Start);
    std::string Entry = Text.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start);
    R.Answers.push_back(Entry.empty() ? std::nullopt : std::optional<std::string>(Entry));
    if (Bar == std::string::npos)
      break;
    Start = Bar + 1;
  }
}

void recordExecute(const ExecuteRecord &E) {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Executes.push_back(E);
}

void recordDialog(const DialogRecord &D) {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Dialogs.push_back(D);
}

void recordHelp(const HelpRecord &H) {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Help.push_back(H);
}

std::optional<std::string> nextDialogAnswer(bool *Exhausted) {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  readEnvironment(R);
  // Set before the pop, so taking the last answer still reports false and a scripted cancel can be
  // told from a script that ran out.
  if (Exhausted)
    *Exhausted = R.Answers.empty();
  if (R.Answers.empty())
    return std::nullopt;
  std::optional<std::string> A = std::move(R.Answers.front());
  R.Answers.pop_front();
  return A;
}

namespace testing {

// The swap empties the store without copying, so each record is handed out once; the caller holds
// the lock.
template <typename T> static std::vector<T> take(std::vector<T> &From) {
  std::vector<T> Out;
  Out.swap(From);
  return Out;
}

std::vector<ExecuteRecord> takeExecutes() {
  std::lock_guard<std::mutex> Guard(records().Lock);
  return take(records().Executes);
}

std::vector<DialogRecord> takeDialogs() {
  std::lock_guard<std::mutex> Guard(records().Lock);
  return take(records().Dialogs);
}

std::vector<HelpRecord> takeHelpCalls() {
  std::lock_guard<std::mutex> Guard(records().Lock);
  return take(records().Help);
}

void queueDialogAnswer(std::optional<std::string> Path) {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // Read first, so answers from the environment stay ahead of those queued here.
  readEnvironment(R);
  R.Answers.push_back(std::move(Path));
}

void resetShellRecords() {
  Records &R = records();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // Marked as read even if it never was, so that the environment's answers cannot appear after a
  // reset.
  R.EnvironmentRead = true;
  R.Answers.clear();
  R.Executes.clear();
  R.Dialogs.clear();
  R.Help.clear();
}

} // namespace testing
} // namespace tavisk::shell
