/*
 * Turns the start-up arguments into a start kind and a capsule ID, and answers layout and
 * help-topic lookups from fixed tables. The functions share no changing state and can be called in
 * any order. Choosing the start kind does not look at the capsule text, so "-capsule" followed by
 * a word still gives StartPlayCapsule, and the ID parsed from that word is 0.
 */
#include "roamview/app/start_args.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace roamview {

int ParseCommandLine(const std::vector<std::string> &Args) {
  if (Args.empty())
    return StartNormal;
  // A switch without its operand, or with one argument too many, matches none of these tests and
  // ends as StartUnknown.
  if (Args.size() == 2 && Args[0] == "-tvpi")
    return StartImportProgramme;
  if (Args.size() == 2 && Args[0] == "-capsule")
    return StartPlayCapsule;
  if (Args.size() == 1 && Args[0] == "-notstartlive")
    return StartWithoutLive;
  return StartUnknown;
}

// The limit is tested before a digit is added, so at most nine digits count after leading zeros:
// "1234567890" gives 123456789.
long CapsuleIdArgument(const std::string &Text) {
  long Value = 0;
  size_t I = 0;
  while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t'))
    ++I;
  // Digits beyond a capsule ID's range stop the number rather than wrap it.
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9' && Value < 100000000L; ++I)
    Value = Value * 10 + (Text[I] - '0');
  return Value;
}

int LayoutMetric(int Key) {
  static const int Values[] = {363, 5,  258, 325, 320, 5,   482, 80,  18,  150, 98,  35,  172,
                               133, 18, 222, 165, 40,  205, 258, 79,  85,  79,  85,  210, 210};
  if (Key >= 1000 && Key <= 1025)
    return Values[Key - 1000];
  std::string Text = "ERROR : " + std::to_string(Key);
  MessageBox(nullptr, Text.c_str(), nullptr, MB_OK);
  return 0;
}

unsigned HelpTopic(unsigned Context) {
  switch (Context) {
  case 0x20080:
    return 1000;
  case 0x200BE:
    return 2001;
  case 0x200BF:
    return 2002;
  case 0x200C0:
  case 0x200C1:
    return 2003;
  default:
    return Context;
  }
}

} // namespace roamview
