// The shell family's record of what programs asked, and the queue of
// scripted dialog answers (testing.h).
#pragma once

#include "platform/shell/testing.h"

#include <optional>
#include <string>

namespace tavisk::shell {

using testing::DialogRecord;
using testing::ExecuteRecord;
using testing::HelpRecord;

void recordExecute(const ExecuteRecord &R);
void recordDialog(const DialogRecord &R);
void recordHelp(const HelpRecord &R);

// The next scripted answer: a path, or nullopt for Cancel (also when none
// is left: *Exhausted is then set).
std::optional<std::string> nextDialogAnswer(bool *Exhausted = nullptr);

} // namespace tavisk::shell
