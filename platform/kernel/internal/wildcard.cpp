// The pattern is first rewritten into three special symbols, then matched by
// memoised recursion (a plain backtracking matcher is exponential in the
// number of stars):
//   AnyToDot  a '*' followed by '.': any run of characters that does not take
//             the name's last dot;
//   OneOrNone a '?': one character other than '.', or nothing when the name is
//             at a dot or at its end;
//   DotOrEnd  a '.' followed by '?', '*' or the end of the pattern: a dot, or
//             the end of the name.
#include "platform/kernel/internal/wildcard.h"

#include <string>
#include <vector>

namespace tavisk::kernel {

namespace {
enum Symbol : int { AnyToDot = 256, OneOrNone, DotOrEnd, AnyRun };

class Matcher {
public:
  Matcher(std::vector<int> Pattern, std::string Name)
      : P(std::move(Pattern)), N(std::move(Name)), Memo((P.size() + 1) * (N.size() + 1), -1) {
    LastDot = N.rfind('.');
  }
  bool run() { return match(0, 0); }

private:
  bool match(size_t Pi, size_t Ni) {
    signed char &Slot = Memo[Pi * (N.size() + 1) + Ni];
    if (Slot < 0)
      Slot = compute(Pi, Ni) ? 1 : 0;
    return Slot == 1;
  }

  bool compute(size_t Pi, size_t Ni) {
    if (Pi == P.size())
      return Ni == N.size();
    int S = P[Pi];
    switch (S) {
    case AnyRun:
      for (size_t K = Ni; K <= N.size(); ++K)
        if (match(Pi + 1, K))
          return true;
      return false;
    case AnyToDot: {
      size_t Limit = (LastDot != std::string::npos && LastDot >= Ni) ? LastDot : N.size();
      for (size_t K = Ni; K <= Limit; ++K)
        if (match(Pi + 1, K))
          return true;
      return false;
    }
    case OneOrNone:
      if (Ni == N.size() || N[Ni] == '.') {
        size_t Next = Pi;
        while (Next < P.size() && P[Next] == OneOrNone)
          ++Next;
        return match(Next, Ni);
      }
      return match(Pi + 1, Ni + 1);
    case DotOrEnd:
      if (Ni == N.size())
        return match(Pi + 1, Ni);
      return N[Ni] == '.' && match(Pi + 1, Ni + 1);
    default:
      return Ni < N.size() && static_cast<unsigned char>(N[Ni]) == S && match(Pi + 1, Ni + 1);
    }
  }

  std::vector<int> P;
  std::string N;
  std::vector<signed char> Memo;
  size_t LastDot;
};
} // namespace

static char fold(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool matchFileName(std::string_view Pattern, std::string_view Name) {
  std::vector<int> P;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    char C = Pattern[I];
    char Next = I + 1 < Pattern.size() ? Pattern[I + 1] : '\0';
    if (C == '?')
      P.push_back(OneOrNone);
    else if (C == '*')
      P.push_back(Next == '.' ? AnyToDot : AnyRun);
    else if (C == '.' && (Next == '?' || Next == '*' || Next == '\0'))
      P.push_back(DotOrEnd);
    else
      P.push_back(static_cast<unsigned char>(fold(C)));
  }
  std::string Folded(Name);
  for (char &C : Folded)
    C = fold(C);
  return Matcher(std::move(P), std::move(Folded)).run();
}

} // namespace tavisk::kernel
