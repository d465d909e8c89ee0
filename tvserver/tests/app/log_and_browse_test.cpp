// The log list's rules and the browse answers, without a window or a socket.
#include "tvserver/app/browse_responder.h"
#include "tvserver/app/log_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvserver {
namespace {

std::vector<std::string> linesOf(const LogList &List) {
  return {List.lines().begin(), List.lines().end()};
}

TEST(LogList, KeepsOneLineMoreThanTheLimit) {
  LogList List(3);
  for (const char *Line : {"1", "2", "3", "4", "5"})
    List.add(Line);
  EXPECT_EQ(linesOf(List), std::vector<std::string>({"2", "3", "4", "5"}));
  List.clear();
  EXPECT_TRUE(List.lines().empty());
  List.add("after clear");
  EXPECT_EQ(List.fileText(), "after clear\r\n");
}

TEST(LogList, LineBreaksBecomeOneSpaceEach) {
  LogList List(10);
  List.add("a\r\nb\nc\rd\r\n\ne\n");
  EXPECT_EQ(linesOf(List), std::vector<std::string>({"a b c\rd  e "}));
}

TEST(BrowseAnswer, AnswersOnlyTheExactQuestionsOfAServerWithAPassword) {
  const std::string Name = "MEDIAPC";
  const std::string First = "Vidmora message: What is your name?";
  struct Case {
    std::string Datagram;
    bool PasswordSet;
    bool Question;
    const char *Answer; // null: no answer
  };
  const Case Cases[] = {
      {First, true, true, "Vidmora message: My name is MEDIAPC"},
      {First, false, true, nullptr},
      // The later questions need the platform security check, which never
      // approves without its outside library.
      {"Vidmora message2: What is your name?", true, true, nullptr},
      {"Vidmora message3: What is your name?", true, true, nullptr},
      {First + "\n", true, false, nullptr},
      {"vidmora message: What is your name?", true, false, nullptr},
      {"Vidmora message: What is your name", true, false, nullptr},
      {"", true, false, nullptr},
      // The question is compared as text, up to its first zero.
      {First + std::string(1, '\0') + "tail", true, true, "Vidmora message: My name is MEDIAPC"},
  };
  for (const Case &C : Cases) {
    bool IsQuestion = false;
    auto Answer = browseAnswer(C.Datagram, {C.PasswordSet, Name}, "127.0.0.1", &IsQuestion);
    EXPECT_EQ(IsQuestion, C.Question) << C.Datagram;
    if (C.Answer) {
      ASSERT_TRUE(Answer.has_value()) << C.Datagram;
      EXPECT_EQ(*Answer, C.Answer);
    } else {
      EXPECT_FALSE(Answer.has_value()) << C.Datagram;
    }
  }
}

} // namespace
} // namespace tvserver
