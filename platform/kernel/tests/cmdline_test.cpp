// The platform's command-line splitting and quoting rules.
#include "platform/kernel/internal/cmdline.h"
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

using namespace tavisk::kernel;

namespace {
struct SplitCase {
  const char *Line;
  std::vector<std::string> Args;
};
} // namespace

TEST(CommandLineTest, SplitsByThePlatformRules) {
  const SplitCase Cases[] = {
      {"prog", {"prog"}},
      {"  prog   a  b ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      // The program name has no escapes: it runs to white space.
      {"C:\\dir\\\"x a", {"C:\\dir\\\"x", "a"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \\\"a", {"p", "\"a"}},          // \"  -> "
      {"p \\\\\"a b\"", {"p", "\\a b"}},   // \\" -> \ and a quote opens
      {"p \\\\\\\"a", {"p", "\\\"a"}},     // \\\" -> \"
      {"p a\\\\b", {"p", "a\\\\b"}},       // backslashes not before a quote stay
      {"p \"a\"\"b\"", {"p", "a\"b"}},     // "" inside quotes -> "
      {"p \"\"", {"p", ""}},               // an empty argument
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"", {}},
  };
  for (const SplitCase &C : Cases) {
    SCOPED_TRACE(C.Line);
    EXPECT_EQ(splitCommandLine(C.Line), C.Args);
  }
}

TEST(CommandLineTest, QuotedArgumentsSplitBackUnchanged) {
  const std::vector<std::string> Args = {
      "prog", "plain", "", "two words", "tab\there", "quote\"inside", "trailing\\",
      "trailing space\\", "\\\\server\\share", "many\\\\\"mixed\\\" \\", "\"",
  };
  EXPECT_EQ(splitCommandLine(joinCommandLine(Args)), Args);
  EXPECT_EQ(quoteArgument("plain"), "plain");
  EXPECT_EQ(quoteArgument("a b"), "\"a b\"");
  EXPECT_EQ(quoteArgument("a\\ b\\"), "\"a\\ b\\\\\"");
}

TEST(CommandLineTest, ProgramStartedByTheHostGetsItsArgumentsQuoted) {
  // This test program was started by the test runner, not CreateProcess:
  // its command line is built from its arguments and splits back into them.
  std::vector<std::string> Args;
  std::ifstream In("/proc/self/cmdline", std::ios::binary);
  for (std::string Arg; std::getline(In, Arg, '\0');)
    Args.push_back(Arg);
  ASSERT_FALSE(Args.empty());
  std::vector<std::string> Split = splitCommandLine(GetCommandLine());
  ASSERT_EQ(Split.size(), Args.size());
  EXPECT_TRUE(std::equal(Split.begin() + 1, Split.end(), Args.begin() + 1));
  EXPECT_EQ(GetCommandLine(), GetCommandLine()); // one buffer for the process
}
