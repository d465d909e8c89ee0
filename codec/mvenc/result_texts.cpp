// The code-to-text table. Modules whose stages raise nothing keep empty lists
// so that every stage has its place; codes that nothing raises any more keep
// their texts, so an old result word still reads right.
#include "codec/mvenc/result_texts.h"

#include "codec/mvenc/mvenc.h"

namespace mvenc {

namespace {

// Maps the code in a result word to a module name and a text. A lookup takes the severity from the
// word to choose the error or the warning index, finds the group by the code rounded down to its
// hundred, then walks that group's list to its terminator. Both exported functions go through the
// same search and differ only in which half of the hit they return. All the data is constant, so
// there is no set-up and no required order of calls, and the returned pointers stay valid for the
// whole run.
constexpr CodeText End = {-1, ""};

// Errors (severity 1), by module.
const CodeText QuantErrorCodes[] = {{10201, "Illegal DC precision"},
                                    {10202, "Illegal Number of Q-Matrix sets"},
                                    {10203, "Cannot find User defined file."},
                                    {10204, "Not enough User defined data."},
                                    {10205, "Illegal Water Mark Code."},
                                    End};
const CodeText NlqErrorCodes[] = {
    {10401, "Illegal NLQ scale"}, {10402, "Illegal NLQ code"}, {10403, "Illegal case in NLQ table"}, End};
const CodeText BsgenErrorCodes[] = {{10501, "illegal picture type"},
                                    {10502, "illegal VLC code request"},
                                    {10503, "illegal Frame Motion Type code request"},
                                    End};
const CodeText BuildErrorCodes[] = {{10601, "illegal picture type"}, End};
const CodeText CodingErrorCodes[] = {{10801, "Illegal DC precision"},
                                     {10802, "Illegal Number of Q-Matrix sets"},
                                     {10803, "Cannot find User defined file."},
                                     {10804, "Not enough User defined data."},
                                     {10805, "Illegal Water Mark Code."},
                                     End};
const CodeText CodepathErrorCodes[] = {{10901, "No Code for this Processor"}, End};
const CodeText Tm5ErrorCodes[] = {{11001, "VbvBuffer Under Flow Too Much"}, End};
const CodeText EncErrorCodes[] = {
    {20101, "Failed memory allocation."}, {20111, "Failed input a frame."}, {20112, "Overflow CC bufer."}, End};
const CodeText InputErrorCodes[] = {{20202, "Failed file open."},     {20203, "Failed file read."},
                                    {20204, "Failed file write."},    {20205, "Failed file close."},
                                    {20211, "This is not pictfile."}, {20212, "Unsupported format."},
                                    {20213, "Illegal format."},       End};
const CodeText MainErrorCodes[] = {{20301, "Failed memory allocation"},
                                   {20310, "Illegal Timecode"},
                                   {20311, "No Parameter setting file"},
                                   {20312, "Parameter File Syntax Error"},
                                   {20313, "Illegal Picture Size"},
                                   {20314, "Illegal Gop Structure or M number"},
                                   {20315, "Illegal Copy B parameter"},
                                   End};
const CodeText MeErrorCodes[] = {{20411, "Too narrow search window."}, {20412, "Too large search range."}, End};
const CodeText ReorderErrorCodes[] = {
    {20511, "Unknown SC flag."}, {20512, "Unsupported pic type."}, {20513, "Unknown pic type."}, End};

// Warnings (severity 2), by module.
const CodeText QuantWarningCodes[] = {{10202, "Mismatch bit counter"}, End};
// 10501 is also an error code, there with the text "illegal picture type". The two severities
// therefore need separate lists; merging them would make the first match win and return the wrong
// text.
const CodeText BsgenWarningCodes[] = {{10501, "Vector out of Range"}, End};
const CodeText BuildWarningCodes[] = {{10601, "Motion Vector out of Range"}, End};
const CodeText CodingWarningCodes[] = {{10801, "Mismatch bit counter"}, End};
const CodeText Tm5WarningCodes[] = {{11001, "VbvBuffer Under Flow"}, {11002, "VbvBuffer Fatal Underflow"}, End};
const CodeText MainWarningCodes[] = {
    {20301, "Cannot change the Opt Level"}, {20302, "Illegal parameter combination"}, End};

// A list holding only the terminator. Modules without codes point here and not to null, because
// the search reads the first pair of a list without testing the pointer.
const CodeText None[] = {End};

// These values index both list arrays below, whose rows are filled by position. A new module needs
// its row at the same place in both arrays: a row put elsewhere attaches codes to the wrong module
// name, and a row left out at the end leaves null pointers there.
enum Module {
  DctIdct, DecideGop, DecideGopSpaced, Mbmctype, Mc, Seqcntl, Quant, Nlq, Bsgen, Build, Coding, Codepath, Tm5,
  Enc, Input, Main, Me, Reorder, ModuleCount
};

// Row order must follow the enum: Quant is 6, so its codes stand in the seventh row.
const ModuleCodes ErrorLists[ModuleCount] = {
    {"DCT/IDCT", None},           {"DecideGOP", None},
    {"Decide GOP", None},         {"MBMCTYPE", None},
    {"MC", None},                 {"SEQCNTL", None},
    {"QUANT/IQUANT", QuantErrorCodes}, {"NLQ", NlqErrorCodes},
    {"BSGEN", BsgenErrorCodes},   {"BUILD", BuildErrorCodes},
    {"CODING", CodingErrorCodes}, {"CODEPATH", CodepathErrorCodes},
    {"TM5", Tm5ErrorCodes},       {"ENC", EncErrorCodes},
    {"Input", InputErrorCodes},   {"Main", MainErrorCodes},
    {"ME", MeErrorCodes},         {"Pic type/Reorder", ReorderErrorCodes},
};

// Same order as the error rows. The module name is repeated here because a hit returns the whole
// row, and a warning has to name its module too.
const ModuleCodes WarningLists[ModuleCount] = {
    {"DCT/IDCT", None},           {"DecideGOP", None},
    {"Decide GOP", None},         {"MBMCTYPE", None},
    {"MC", None},                 {"SEQCNTL", None},
    {"QUANT/IQUANT", QuantWarningCodes}, {"NLQ", None},
    {"BSGEN", BsgenWarningCodes}, {"BUILD", BuildWarningCodes},
    {"CODING", CodingWarningCodes}, {"CODEPATH", None},
    {"TM5", Tm5WarningCodes},     {"ENC", None},
    {"Input", None},              {"Main", MainWarningCodes},
    {"ME", None},                 {"Pic type/Reorder", None},
};

}  // namespace

// The two indexes, in the same order of groups. Three groups belong to stages
// that raise nothing; "DecideGOP", "Decide GOP" and "SEQCNTL" have no group.
const CodeGroup ErrorGroups[] = {
    {20400, &ErrorLists[Me]},      {20100, &ErrorLists[Enc]},    {20200, &ErrorLists[Input]},
    {20500, &ErrorLists[Reorder]}, {20300, &ErrorLists[Main]},   {10100, &ErrorLists[DctIdct]},
    {10200, &ErrorLists[Quant]},   {10300, &ErrorLists[Mc]},     {10400, &ErrorLists[Nlq]},
    {10500, &ErrorLists[Bsgen]},   {10600, &ErrorLists[Build]},  {10700, &ErrorLists[Mbmctype]},
    {10800, &ErrorLists[Coding]},  {10900, &ErrorLists[Codepath]}, {11000, &ErrorLists[Tm5]},
    {-1, nullptr},
};
// A group whose list is empty gives the same null as a group that is not there. Both indexes are
// visible to other files only because the included header declares them extern; a const array is
// otherwise local to its file.
const CodeGroup WarningGroups[] = {
    {20400, &WarningLists[Me]},      {20100, &WarningLists[Enc]},    {20200, &WarningLists[Input]},
    {20500, &WarningLists[Reorder]}, {20300, &WarningLists[Main]},   {10100, &WarningLists[DctIdct]},
    {10200, &WarningLists[Quant]},   {10300, &WarningLists[Mc]},     {10400, &WarningLists[Nlq]},
    {10500, &WarningLists[Bsgen]},   {10600, &WarningLists[Build]},  {10700, &WarningLists[Mbmctype]},
    {10800, &WarningLists[Coding]},  {10900, &WarningLists[Codepath]}, {11000, &WarningLists[Tm5]},
    {-1, nullptr},
};

namespace {

// The group entry and the pair of a result word, or nulls.
const CodeText *findEntry(uint32_t Word, const ModuleCodes **Module) {
  const uint32_t Severity = MVENC_RESULT_SEVERITY(Word);
  // Any severity other than 1 and 2, such as the 0 of a plain success, has no index and so no
  // entry.
  const CodeGroup *Index = Severity == 1 ? ErrorGroups : Severity == 2 ? WarningGroups : nullptr;
  if (!Index)
    return nullptr;
  // Signed, to compare with the table's int32_t fields, whose terminator is -1. The word 85637 is
  // 65536 + 20101, that is severity 1 and code 20101.
  const int32_t Code = int32_t(MVENC_RESULT_CODE(Word));
  for (; Index->Group != -1; ++Index) {
    // Integer division drops the last two digits: 20101 / 100 * 100 is 20100, the group of the
    // "ENC" list.
    if (Index->Group != Code / 100 * 100)
      continue;
    for (const CodeText *Pair = Index->List->Codes; Pair->Code != -1; ++Pair)
      if (Pair->Code == Code) {
        *Module = Index->List;
        // The module is written only on a hit, so after a miss the caller's variable keeps the
        // null it started with.
        return Pair;
      }
    // Each group number stands once in an index, so no later entry could hold this code and the
    // search can stop.
    return nullptr;
  }
  // Reached when the code's hundred has no group. The word 65637 is an example: its code 101
  // belongs to group 100, which neither index lists.
  return nullptr;
}

}  // namespace

// Returns the row of the module, so the caller gets its name and, through Codes, the other codes
// of the same severity as well.
const ModuleCodes *resultModule(uint32_t Word) {
  const ModuleCodes *Module = nullptr;
  return findEntry(Word, &Module) ? Module : nullptr;
}

// The search reports the module through its second argument even when only the text is wanted,
// hence the local that is not read. The text is a string literal and must not be freed.
const char *resultText(uint32_t Word) {
  const ModuleCodes *Module = nullptr;
  const CodeText *Pair = findEntry(Word, &Module);
  return Pair ? Pair->Text : nullptr;
}

}  // namespace mvenc
