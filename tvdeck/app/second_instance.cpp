// The command a second start of the viewer hands to the running one.
#include "tvdeck/app/command_line.h"
#include "tvdeck/app/rerar_app.h"

#include <strings.h>

namespace tvdeck {

void CRerarApp::apForwardCommandLine(HWND Target) {
  if (!m_bForwardCmdLine) {
    // The view has read this command itself.
    m_bForwardCmdLine = true;
    return;
  }
  const CommandWords Split = splitCommandLine(processArguments());
  const UINT Code = commandCode(Split.Words[0]);
  if (!Code)
    return;
  if (Code == WM_REPEAT_TAPE)
    m_bRepeat = true;
  if (Split.TapeID == 0)
    return;
  apWriteLastPlayOffset(Split.StartPosition);
  m_strLastCommand = Split.Words[0] + " " + Split.Words[1] + " " + Split.Words[2];
  apTrace("%s\n", m_strLastCommand.c_str());
  PostMessage(Target, WM_SECOND_INSTANCE_COMMAND, Code, LPARAM(Split.TapeID));
}

DWORD CRerarApp::apGetCmdTapeID() {
  const CommandWords Split = splitCommandLine(processArguments());
  if (::strcasecmp(Split.Words[0].c_str(), "repeat") == 0)
    m_bRepeat = true;
  return Split.TapeID;
}

DWORD CRerarApp::apGetCmdStartPos() { return splitCommandLine(processArguments()).StartPosition; }

} // namespace tvdeck
