/*
 * Turns a help request into one HtmlHelp call; without its own case, context 0x20080 would be cut
 * to 0x80 and miss topic 2001.
 */
#include "tvdeck/app/help_topic.h"

#include "platform/shell/help.h"

namespace tvdeck {

void showHelp(const char *HelpFile, DWORD_PTR Data, UINT Command) {
  if (Command == HELP_CONTEXT) {
    const DWORD_PTR Topic = Data == MainFrameHelpContext ? MainFrameHelpTopic : (Data & 0xFFFF);
    HtmlHelp(nullptr, HelpFile, HH_HELP_CONTEXT, Topic);
    return;
  }
  HtmlHelp(nullptr, HelpFile, HH_DISPLAY_TOPIC, 0);
}

} // namespace tvdeck
