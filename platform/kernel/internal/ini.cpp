/*
 * Parses the bytes of a private-profile file into classified lines, answers questions about
 * sections and keys, and turns the lines back into bytes. The constructor splits and classifies
 * the text once; lookups by section name and edits then go through sectionRange, which yields
 * indexes into Lines. Those indexes go stale when a line is inserted or erased, so each call
 * computes them afresh. Edits touch only the lines in memory, and a caller gets the new file from
 * bytes(). Where two headers share a name, only the lines under the first are found.
 */
#include "platform/kernel/internal/ini.h"

namespace tavisk::kernel {

// Only A to Z change; bytes of multi-byte characters pass through and so must match exactly.
static char foldAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool equalsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (foldAscii(A[I]) != foldAscii(B[I]))
      return false;
  return true;
}

static bool isBlank(char C) { return C == ' ' || C == '\t'; }

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// gives an empty view.
std::string_view trimBlanks(std::string_view Text) {
  while (!Text.empty() && isBlank(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && isBlank(Text.back()))
    Text.remove_suffix(1);
  return Text;
}

// Decides the kind from the first non-blank character, but stores Text untrimmed so that bytes()
// can give the line back exactly.
IniDocument::Line IniDocument::classify(std::string Text, std::string Ending) {
  Line L;
  std::string_view Body = trimBlanks(Text);
  if (Body.empty()) {
    L.LineKind = Kind::Blank;
  } else if (Body.front() == '[') {
    L.LineKind = Kind::Header;
    std::string_view Name = Body.substr(1);
    // A header without ']' takes the rest of the line as its name, and text after ']' is ignored:
    // "[ a ] x" is named "a".
    if (size_t Close = Name.find(']'); Close != std::string_view::npos)
      Name = Name.substr(0, Close);
    L.Name = std::string(trimBlanks(Name));
  } else if (Body.front() == ';') {
    L.LineKind = Kind::Comment;
  } else {
    L.LineKind = Kind::Key;
    // Without '=', find gives npos and substr takes the whole body, so the entire line is the key
    // name.
    L.Name = std::string(trimBlanks(Body.substr(0, Body.find('='))));
  }
  // Body views Text, so the move has to come after the last use of Body.
  L.Text = std::move(Text);
  L.Ending = std::move(Ending);
  return L;
}

IniDocument::IniDocument(std::string_view Bytes) {
  bool InSection = false;
  size_t Pos = 0;
  while (Pos < Bytes.size()) {
    size_t Nl = Bytes.find('\n', Pos);
    std::string Text, Ending;
    if (Nl == std::string_view::npos) {
      Text = std::string(Bytes.substr(Pos));
      Pos = Bytes.size();
    } else {
      Text = std::string(Bytes.substr(Pos, Nl - Pos));
      Ending = "\n";
      // The '\r' goes into Ending rather than Text: "a=1\r\nb" becomes "a=1" with "\r\n", then "b"
      // with an empty ending.
      if (!Text.empty() && Text.back() == '\r') {
        Text.pop_back();
        Ending = "\r\n";
      }
      Pos = Nl + 1;
    }
    Line L = classify(std::move(Text), std::move(Ending));
    // classify sees one line at a time, so key lines above the first header are told apart here.
    if (L.LineKind == Kind::Header)
      InSection = true;
    else if (L.LineKind == Kind::Key && !InSection)
      L.LineKind = Kind::Orphan;
    Lines.push_back(std::move(L));
  }
}

std::string IniDocument::bytes() const {
  std::string Out;
  for (const Line &L : Lines) {
    Out += L.Text;
    Out += L.Ending;
  }
  return Out;
}

std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> Names;
  for (const Line &L : Lines) {
    if (L.LineKind != Kind::Header)
      continue;
    bool Seen = false;
    for (const std::string &N : Names)
      Seen = Seen || equalsNoCase(N, L.Name);
    if (!Seen)
      Names.push_back(L.Name);
  }
  return Names;
}

// The range starts just after the header and stops at the next header or the end of the file. An
// empty section gives two equal indexes, which is not the same as nullopt for a missing one.
std::optional<std::pair<size_t, size_t>> IniDocument::sectionRange(std::string_view Section) const {
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (Lines[I].LineKind != Kind::Header || !equalsNoCase(Lines[I].Name, Section))
      continue;
    size_t End = I + 1;
    while (End < Lines.size() && Lines[End].LineKind != Kind::Header)
      ++End;
    return std::make_pair(I + 1, End);
  }
  return std::nullopt;
}

bool IniDocument::hasSection(std::string_view Section) const { return sectionRange(Section).has_value(); }

std::vector<std::string> IniDocument::keys(std::string_view Section) const {
  std::vector<std::string> Names;
  auto Range = sectionRange(Section);
  if (!Range)
    return Names;
  for (size_t I = Range->first; I < Range->second; ++I)
    if (Lines[I].LineKind == Kind::Key)
      Names.push_back(Lines[I].Name);
  return Names;
}

std::vector<std::string> IniDocument::sectionLines(std::string_view Section) const {
  std::vector<std::string> Out;
  auto Range = sectionRange(Section);
  if (!Range)
    return Out;
  for (size_t I = Range->first; I < Range->second; ++I) {
    const Line &L = Lines[I];
    if (L.LineKind != Kind::Key)
      continue;
    // The value is cut from the raw text at the first '=', so later ones belong to it: "k = a=b"
    // gives "k=a=b".
    size_t Eq = L.Text.find('=');
    if (Eq == std::string::npos)
      Out.push_back(L.Name);
    else
      Out.push_back(L.Name + "=" + std::string(trimBlanks(std::string_view(L.Text).substr(Eq + 1))));
  }
  return Out;
}

std::optional<std::string> IniDocument::value(std::string_view Section, std::string_view Key) const {
  auto Range = sectionRange(Section);
  if (!Range)
    return std::nullopt;
  for (size_t I = Range->first; I < Range->second; ++I) {
    const Line &L = Lines[I];
    if (L.LineKind != Kind::Key || !equalsNoCase(L.Name, Key))
      continue;
    size_t Eq = L.Text.find('=');
    // A key without '=' is present with an empty value; nullopt is kept for a missing section or
    // key.
    if (Eq == std::string::npos)
      return std::string();
    return std::string(trimBlanks(std::string_view(L.Text).substr(Eq + 1)));
  }
  return std::nullopt;
}

// New lines go after the last non-blank line of [Begin, End), so the blank
// lines that separate a section from the next stay where they were.
size_t IniDocument::insertionPoint(size_t Begin, size_t End) const {
  size_t At = End;
  while (At > Begin && Lines[At - 1].LineKind == Kind::Blank)
    --At;
  return At;
}

// Inserts before index At, where At may equal Lines.size() to append. The text is classified like
// a parsed line, so one starting with '[' becomes a header and starts a new section.
void IniDocument::insertLine(size_t At, std::string Text) {
  // New lines end as the file's lines do (CRLF in a new file); the last line
  // gets an end too if it had none.
  std::string Ending = "\r\n";
  for (const Line &L : Lines) {
    if (!L.Ending.empty()) {
      Ending = L.Ending;
      break;
    }
  }
  // Without this, text added after an unterminated last line would join it on the same line in
  // bytes().
  if (At > 0 && Lines[At - 1].Ending.empty())
    Lines[At - 1].Ending = Ending;
  Lines.insert(Lines.begin() + static_cast<ptrdiff_t>(At), classify(std::move(Text), std::move(Ending)));
}

void IniDocument::set(std::string_view Section, std::string_view Key, std::string_view Value) {
  auto Range = sectionRange(Section);
  if (!Range) {
    insertLine(Lines.size(), "[" + std::string(Section) + "]");
    // The new header is now the last line, so its section is the empty range at the end; the
    // search below finds nothing and the key is appended.
    Range = std::make_pair(Lines.size(), Lines.size());
  }
  for (size_t I = Range->first; I < Range->second; ++I) {
    Line &L = Lines[I];
    if (L.LineKind != Kind::Key || !equalsNoCase(L.Name, Key))
      continue;
    // Ending is left alone, so the rewritten line keeps its own terminator even in a file with
    // mixed ones.
    L.Text = L.Name + "=" + std::string(Value);
    return;
  }
  insertLine(insertionPoint(Range->first, Range->second), std::string(Key) + "=" + std::string(Value));
}

bool IniDocument::removeKey(std::string_view Section, std::string_view Key) {
  auto Range = sectionRange(Section);
  if (!Range)
    return false;
  for (size_t I = Range->first; I < Range->second; ++I) {
    if (Lines[I].LineKind == Kind::Key && equalsNoCase(Lines[I].Name, Key)) {
      Lines.erase(Lines.begin() + static_cast<ptrdiff_t>(I));
      return true;
    }
  }
  return false;
}

bool IniDocument::removeSection(std::string_view Section) {
  auto Range = sectionRange(Section);
  if (!Range)
    return false;
  // Range->first is the line after the header, so one less takes the header along. Trailing blank
  // lines up to the next header go too.
  Lines.erase(Lines.begin() + static_cast<ptrdiff_t>(Range->first - 1),
              Lines.begin() + static_cast<ptrdiff_t>(Range->second));
  return true;
}

void IniDocument::replaceSection(std::string_view Section, const std::vector<std::string> &NewLines) {
  auto Range = sectionRange(Section);
  if (!Range) {
    insertLine(Lines.size(), "[" + std::string(Section) + "]");
    Range = std::make_pair(Lines.size(), Lines.size());
  }
  // Keep the blank lines that end the section; replace everything before them.
  size_t Keep = insertionPoint(Range->first, Range->second);
  Lines.erase(Lines.begin() + static_cast<ptrdiff_t>(Range->first),
              Lines.begin() + static_cast<ptrdiff_t>(Keep));
  // After the erase, At is where the old lines began; advancing it with each insertion keeps
  // NewLines in order, ahead of the kept blank lines.
  size_t At = Range->first;
  for (const std::string &Text : NewLines)
    insertLine(At++, Text);
}

} // namespace tavisk::kernel
