// A private-profile (INI) file held as its lines, so a change rewrites one
// line and keeps every other byte: comments, blank lines, order, spelling and
// line endings. Section and key names compare without regard to (ASCII) case.
//
// A line is, after its leading blanks: "[name]" a section header; ";..." a
// comment; blank; or a key line "key=value" (a line without '=' is a key
// without a value). Lines before the first section belong to no section and
// are never read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavisk::kernel {

class IniDocument {
public:
  IniDocument() = default;
  explicit IniDocument(std::string_view Bytes);

  // The file's bytes, unchanged lines byte for byte.
  std::string bytes() const;

  // Section names in file order (each once, in its first spelling).
  std::vector<std::string> sections() const;
  bool hasSection(std::string_view Section) const;
  // Key names of a section in file order; comment lines are not keys.
  std::vector<std::string> keys(std::string_view Section) const;
  // The section's key lines as GetPrivateProfileSection gives them:
  // "key=value" with the blanks around both removed ("key" for a line
  // without '=').
  std::vector<std::string> sectionLines(std::string_view Section) const;
  // The value of a key with surrounding blanks removed (quotes kept).
  std::optional<std::string> value(std::string_view Section, std::string_view Key) const;

  // Sets a key: the existing line is rewritten as "key=value" in the key's
  // first spelling; a new key goes after the section's last non-blank line;
  // a new section goes at the end of the file.
  void set(std::string_view Section, std::string_view Key, std::string_view Value);
  // Removes a key's lines; true when there was one.
  bool removeKey(std::string_view Section, std::string_view Key);
  // Removes a section header and all its lines; true when there was one.
  bool removeSection(std::string_view Section);
  // Replaces a section's lines by Lines (created at the end when missing).
  void replaceSection(std::string_view Section, const std::vector<std::string> &Lines);

private:
  enum class Kind { Blank, Comment, Header, Key, Orphan };
  struct Line {
    std::string Text;   // the line without its terminator
    std::string Ending; // "\r\n", "\n" or "" (last line without one)
    Kind LineKind = Kind::Blank;
    std::string Name;   // section name (Header) or key name (Key), trimmed
  };
  // [Begin, End) of the lines after a section's header, or nullopt.
  std::optional<std::pair<size_t, size_t>> sectionRange(std::string_view Section) const;
  size_t insertionPoint(size_t Begin, size_t End) const;
  void insertLine(size_t At, std::string Text);
  static Line classify(std::string Text, std::string Ending);

  std::vector<Line> Lines;
};

// ASCII case-insensitive comparison, as the suite's names compare.
bool equalsNoCase(std::string_view A, std::string_view B);
// Removes leading and trailing blanks (spaces and tabs).
std::string_view trimBlanks(std::string_view Text);

} // namespace tavisk::kernel
