/*
 * Keeps a bounded list of time-stamped lines and builds the text for a received key. A new line is
 * stored before the listener is told, so a listener that reads the list finds it there. Building
 * the key text stores nothing.
 */
#include "irremote/irremote_log.h"

#include "platform/kernel/kernel.h"

#include <cstdio>

namespace irremote {
namespace {

// Null makes logKeyReceived fall back to the number.
const char *categoryName(uint16_t Category) {
  static const struct {
    uint16_t Category;
    const char *Name;
  } Names[] = {{1, "TV"},       {2, "VTR1"},       {7, "VTR2"},       {11, "VTR3"},
               {890, "PC3"},    {1209, "VTR4"},    {1658, "Vdx PC2"}, {1914, "Vdx PC3"},
               {3257, "VTR5"},  {5305, "VTR6"},    {5722, "Vdx PC1"}};
  for (const auto &N : Names)
    if (N.Category == Category)
      return N.Name;
  return nullptr;
}

const char *keyName(uint16_t Key) {
  switch (Key) {
  case 21: return "電源";
  case 24: return "停止";
  case 29: return "録画";
  case 46: return "電源入";
  case 47: return "電源断";
  default: return nullptr;
  }
}

} // namespace

void IrremoteLog::write(std::string_view Text) {
  // Room is made before the append, so the 101st line pushes out the first.
  if (Lines.size() >= MaxLines)
    Lines.pop_front();
  SYSTEMTIME Now = {};
  GetLocalTime(&Now);
  char Stamp[40];
  std::snprintf(Stamp, sizeof Stamp, "[%04u/%02u/%02u %02u:%02u:%02u] ", Now.wYear, Now.wMonth,
                Now.wDay, Now.wHour, Now.wMinute, Now.wSecond);
  // The stamp ends with a blank and a second one joins it to the text.
  Lines.push_back(std::string(Stamp) + " " + std::string(Text));
  // The reference points into Lines and ends when the line is dropped; a listener that keeps the
  // text must copy it.
  if (Listener)
    Listener(Lines.back());
}

// Category 1 with key 21 gives "TVの電源を受信"; category 2 with key 5, which has no name, gives
// "VTR1の機能(0x0005)を受信".
std::string logKeyReceived(uint16_t Category, uint16_t Key) {
  char Model[32], Function[32];
  if (const char *Name = categoryName(Category))
    std::snprintf(Model, sizeof Model, "%s", Name);
  else
    std::snprintf(Model, sizeof Model, "機種(0x%04x)", Category);
  if (const char *Name = keyName(Key))
    std::snprintf(Function, sizeof Function, "%s", Name);
  else
    std::snprintf(Function, sizeof Function, "機能(0x%04x)", Key);
  return std::string(Model) + "の" + Function + "を受信";
}

} // namespace irremote
