// The platform's command-line rules: one string carries all of a program's
// arguments, and each program splits it the same way.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavisk::kernel {

// Splits a command line into arguments:
// - The first word (the program) ends at the next quote when it starts with
//   one, else at white space; backslashes in it are plain characters.
// - Later words are separated by spaces and tabs outside quotes. 2n
//   backslashes before a quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 give n backslashes and a literal quote;
//   backslashes before anything else are literal. Inside a quoted part, ""
//   gives one literal quote.
TAVISK_PLATFORM_API std::vector<std::string> splitCommandLine(std::string_view Line);

// Quotes one argument so that splitCommandLine gives it back unchanged.
TAVISK_PLATFORM_API std::string quoteArgument(std::string_view Arg);

// Joins arguments into a command line that splits back into them.
TAVISK_PLATFORM_API std::string joinCommandLine(const std::vector<std::string> &Args);

} // namespace tavisk::kernel
