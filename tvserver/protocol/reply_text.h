// Texts of replies and log lines that every verb area builds the same way.
#pragma once

#include "tvserver/connection.h"

#include <string>
#include <string_view>

namespace tvserver {

// printf into a string of any length.
std::string formatText(const char *Format, ...) __attribute__((format(printf, 1, 2)));
// printf into one reply line.
void sendFormat(Connection &C, const char *Format, ...) __attribute__((format(printf, 2, 3)));

// Resource text Id with its first "%s" replaced by Name. The text is used as
// a pattern, never as a printf format, so nothing in a name can be read as
// a conversion.
std::string resourceWithName(unsigned Id, std::string_view Name);
// Sends resource text Id as a line; nothing when the text is empty.
void sendResource(Connection &C, unsigned Id);

} // namespace tvserver
