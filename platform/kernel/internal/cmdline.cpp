/*
 * Turns a command line into arguments and arguments back into a command line. The first word has
 * its own rule, without escapes, on both sides; later words go through the backslash and quote
 * rules, which quoteArgument applies in reverse. The functions keep no state between calls.
 */
#include "platform/kernel/internal/cmdline.h"

namespace tavisk::kernel {

static bool isBlank(char C) { return C == ' ' || C == '\t'; }

std::vector<std::string> splitCommandLine(std::string_view Line) {
  std::vector<std::string> Args;
  size_t I = 0;
  while (I < Line.size() && isBlank(Line[I]))
    ++I;
  // An empty or blank line gives no arguments at all, not an empty program name.
  if (I == Line.size())
    return Args;

  // The program name.
  std::string Program;
  if (Line[I] == '"') {
    size_t Close = Line.find('"', I + 1);
    // Without a closing quote the rest of the line is the program name.
    if (Close == std::string_view::npos)
      Close = Line.size();
    Program.assign(Line.substr(I + 1, Close - I - 1));
    // The next argument may start right after the quote, with no blank between: "a"b gives a and
    // b.
    I = Close < Line.size() ? Close + 1 : Close;
  } else {
    size_t End = I;
    while (End < Line.size() && !isBlank(Line[End]))
      ++End;
    Program.assign(Line.substr(I, End - I));
    I = End;
  }
  Args.push_back(std::move(Program));

  for (;;) {
    while (I < Line.size() && isBlank(Line[I]))
      ++I;
    if (I == Line.size())
      return Args;
    // Pushed even when it stays empty, so a bare "" is an argument of its own.
    std::string Arg;
    bool InQuotes = false;
    while (I < Line.size() && (InQuotes || !isBlank(Line[I]))) {
      if (Line[I] == '\\') {
        size_t Slashes = 0;
        while (I < Line.size() && Line[I] == '\\') {
          ++Slashes;
          ++I;
        }
        if (I < Line.size() && Line[I] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote; two give one
          // backslash, and the quote then opens or closes a quoted part.
          Arg.append(Slashes / 2, '\\');
          if (Slashes % 2) {
            Arg.push_back('"');
            ++I;
          }
          // An even count leaves the quote for the case below.
        } else {
          Arg.append(Slashes, '\\');
        }
        continue;
      }
      if (Line[I] == '"') {
        if (InQuotes && I + 1 < Line.size() && Line[I + 1] == '"') {
          Arg.push_back('"');
          I += 2;
          continue;
        }
        // The quote itself is dropped and does not end the word, so a" "b is one argument holding
        // a blank.
        InQuotes = !InQuotes;
        ++I;
        continue;
      }
      Arg.push_back(Line[I++]);
    }
    Args.push_back(std::move(Arg));
  }
}

std::string quoteArgument(std::string_view Arg) {
  // Backslashes alone need no quoting, as they are literal unless a quote follows. An empty
  // argument must be quoted or it would vanish.
  if (!Arg.empty() && Arg.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(Arg);
  std::string Out = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled: one
  // before a quote becomes three, then the quote.
  size_t Slashes = 0;
  for (char C : Arg) {
    if (C == '\\') {
      ++Slashes;
      continue;
    }
    if (C == '"') {
      // Double the backslashes before a quote, and escape the quote.
      Out.append(Slashes * 2 + 1, '\\');
      Out.push_back('"');
    } else {
      Out.append(Slashes, '\\');
      Out.push_back(C);
    }
    Slashes = 0;
  }
  // Backslashes before the closing quote are doubled too.
  Out.append(Slashes * 2, '\\');
  Out.push_back('"');
  return Out;
}

std::string joinCommandLine(const std::vector<std::string> &Args) {
  std::string Line;
  for (size_t I = 0; I < Args.size(); ++I) {
    if (I)
      Line.push_back(' ');
    if (I == 0 && Args[0].find('"') == std::string::npos &&
        Args[0].find_first_of(" \t") == std::string::npos && !Args[0].empty())
      Line += Args[0];
    else if (I == 0)
      Line += "\"" + Args[0] + "\""; // the program name has no escapes
    else
      Line += quoteArgument(Args[I]);
  }
  return Line;
}

} // namespace tavisk::kernel
