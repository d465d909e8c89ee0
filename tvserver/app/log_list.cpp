/*
 * Keeps a bounded list of one-line texts and joins them for the log file.
 */
#include "tvserver/app/log_list.h"

namespace tvserver {

static std::string oneLine(std::string_view Text) {
  std::string Line;
  Line.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    // Skipping the LF makes the pair one space, not two; a CR without an LF is kept.
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      Line += ' ';
      ++I;
    } else if (Text[I] == '\n') {
      Line += ' ';
    } else {
      Line += Text[I];
    }
  }
  return Line;
}

void LogList::add(std::string_view Text) {
  // Tested before the push: with limit 2 the fourth line drops the first, leaving three.
  if (Lines.size() > size_t(Limit > 0 ? Limit : 0))
    Lines.pop_front();
  Lines.push_back(oneLine(Text));
}

std::string LogList::fileText() const {
  std::string Text;
  for (const std::string &Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

} // namespace tvserver
