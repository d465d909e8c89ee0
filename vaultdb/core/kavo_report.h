// Developer reports. They are formatted exactly as a debugging build would
// show them and then discarded: nothing reaches the user, a log or a file.
#pragma once

namespace vaultdb {

// Formats Format with its arguments and hands the text to _KavoError.
void reportError(const char *Format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vaultdb
