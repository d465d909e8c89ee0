// The engine's code-to-text table: what each result code means, by module,
// with one list for errors and one for warnings (the same number can be both:
// the severity tells them apart). No export hands a text out; the table is
// kept for whoever reads a result word, and for the tests.
#pragma once

#include <cstdint>

namespace mvenc {

// One (code, text) pair; a list ends with {-1, ""}.
struct CodeText {
  int32_t Code;
  const char *Text;
};

// A module's codes of one severity.
struct ModuleCodes {
  const char *Module;
  const CodeText *Codes;
};

// A group of codes (the code rounded down to its hundred) and the list that
// holds them; an index ends with {-1, nullptr}.
struct CodeGroup {
  int32_t Group;
  const ModuleCodes *List;
};

extern const CodeGroup ErrorGroups[];
extern const CodeGroup WarningGroups[];

// The module and text of a result word's code in the list of its severity
// (bits 16-23; the caller's bits 24-31 are ignored); null when the table
// has no such entry.
const ModuleCodes *resultModule(uint32_t Word);
const char *resultText(uint32_t Word);

}  // namespace mvenc
