#include "platform/shell/file_dialog.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/messagebox.h"
#include "platform/shell/internal/file_kinds.h"
#include "platform/shell/internal/records.h"
#include "platform/shell/internal/text.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tavisk::shell {

static thread_local DWORD LastDialogError = 0;

// The filter as pairs joined by '|': "Text (*.txt)|*.txt|All (*.*)|*.*".
// The list ends at a double NUL; a list without one is read no further than
// a generous bound.
static std::string filterText(LPCSTR Filter) {
  std::string Out;
  if (!Filter)
    return Out;
  constexpr size_t Bound = 1 << 16;
  for (size_t At = 0; At < Bound && Filter[At];) {
    const size_t Length = ::strnlen(Filter + At, Bound - At);
    if (!Out.empty())
      Out += '|';
    Out.append(Filter + At, Length);
    At += Length + 1;
  }
  return Out;
}

// The caller's initial name: a NUL-ended string within nMaxFile bytes.
static std::string initialName(const OPENFILENAME &Ofn) {
  if (!Ofn.lpstrFile || Ofn.nMaxFile == 0)
    return {};
  return std::string(Ofn.lpstrFile, ::strnlen(Ofn.lpstrFile, Ofn.nMaxFile));
}

static size_t nameOffset(const std::string &Path) {
  const size_t Sep = Path.find_last_of("\\/:");
  return Sep == std::string::npos ? 0 : Sep + 1;
}

// The offset of the extension after the dot, or npos.
static size_t extensionOffset(const std::string &Path) {
  const size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || Dot < nameOffset(Path))
    return std::string::npos;
  return Dot + 1;
}

// The path a typed answer means: a name without a drive is taken from the
// dialog's folder; a name without an extension gets the default one.
static std::string fullAnswer(const std::string &Answer, const OPENFILENAME &Ofn) {
  std::string Path = Answer;
  const bool Absolute = Path.size() >= 2 && (Path[1] == ':' || (Path[0] == '\\' && Path[1] == '\\'));
  if (!Absolute && Ofn.lpstrInitialDir && *Ofn.lpstrInitialDir) {
    std::string Folder = Ofn.lpstrInitialDir;
    if (Folder.back() != '\\')
      Folder += '\\';
    Path = Folder + Path;
  }
  if (Ofn.lpstrDefExt && *Ofn.lpstrDefExt && extensionOffset(Path) == std::string::npos)
    Path += std::string(".") + Ofn.lpstrDefExt;
  return Path;
}

static const char *dialogTitle(const OPENFILENAME &Ofn, bool Save) {
  if (Ofn.lpstrTitle && *Ofn.lpstrTitle)
    return Ofn.lpstrTitle;
  return Save ? "Save As" : "Open";
}

// Whether the dialog would close on this path, asking what it asks on the
// way; a refusal leaves it open for the user's next try.
static bool dialogTakes(const std::string &Path, const OPENFILENAME &Ofn, bool Save) {
  const std::string Name = Path.substr(nameOffset(Path));
  const std::string Folder = Path.substr(0, nameOffset(Path));
  const char *Title = dialogTitle(Ofn, Save);
  if (Name.empty())
    return false;
  if ((Ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !Folder.empty() &&
      !isFolder(Folder)) {
    std::string Text = Path + "\nPath does not exist.\nCheck the path and try again.";
    MessageBox(Ofn.hwndOwner, Text.c_str(), Title, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if ((Ofn.Flags & OFN_FILEMUSTEXIST) && !isFile(Path)) {
    std::string Text = Name + "\nFile not found.\nCheck the file name and try again.";
    MessageBox(Ofn.hwndOwner, Text.c_str(), Title, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (Save && (Ofn.Flags & OFN_OVERWRITEPROMPT) && isFile(Path)) {
    std::string Text = Path + " already exists.\nDo you want to replace it?";
    return MessageBox(Ofn.hwndOwner, Text.c_str(), Title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
  }
  return true;
}

// Writes the chosen path and its parts into the caller's record.
static bool answerInto(OPENFILENAME &Ofn, const std::string &Path) {
  if (!Ofn.lpstrFile || Path.size() + 1 > Ofn.nMaxFile) {
    // The needed size goes into the first two bytes, when there are two.
    if (Ofn.lpstrFile && Ofn.nMaxFile >= 2) {
      const WORD Needed = static_cast<WORD>(Path.size() + 1 > 0xFFFF ? 0xFFFF : Path.size() + 1);
      std::memcpy(Ofn.lpstrFile, &Needed, sizeof Needed);
    }
    LastDialogError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(Ofn.lpstrFile, Path.c_str(), Path.size() + 1);
  Ofn.nFileOffset = static_cast<WORD>(nameOffset(Path));
  const size_t Ext = extensionOffset(Path);
  Ofn.nFileExtension = static_cast<WORD>(Ext == std::string::npos ? Path.size() : Ext);
  if (Ofn.lpstrDefExt && Ext != std::string::npos &&
      strcasecmp(Path.c_str() + Ext, Ofn.lpstrDefExt) != 0)
    Ofn.Flags |= OFN_EXTENSIONDIFFERENT;
  else
    Ofn.Flags &= ~OFN_EXTENSIONDIFFERENT;
  if (Ofn.lpstrFileTitle && Ofn.nMaxFileTitle)
    copyOut(cutAtCharacter(Path.substr(nameOffset(Path)), Ofn.nMaxFileTitle - 1),
            Ofn.lpstrFileTitle, Ofn.nMaxFileTitle);
  return true;
}

static BOOL runFileDialog(LPOPENFILENAME Ofn, bool Save) {
  LastDialogError = 0;
  if (!Ofn || (Ofn->lStructSize != sizeof(OPENFILENAME) &&
               Ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400)) {
    LastDialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  DialogRecord Record;
  Record.Kind = Save ? testing::DialogKind::Save : testing::DialogKind::Open;
  Record.Title = Ofn->lpstrTitle ? Ofn->lpstrTitle : "";
  Record.Folder = Ofn->lpstrInitialDir ? Ofn->lpstrInitialDir : "";
  Record.Filter = filterText(Ofn->lpstrFilter);
  Record.Name = initialName(*Ofn);
  Record.Flags = Ofn->Flags;

  std::optional<std::string> Chosen;
  for (;;) {
    bool Exhausted = false;
    std::optional<std::string> Answer = nextDialogAnswer(&Exhausted);
    if (!Answer) {
      if (Exhausted)
        std::fprintf(stderr, "file dialog \"%s\": no answer, cancelled\n",
                     dialogTitle(*Ofn, Save));
      break;
    }
    const std::string Path = fullAnswer(*Answer, *Ofn);
    if (dialogTakes(Path, *Ofn, Save)) {
      Chosen = Path;
      break;
    }
  }
  Record.Cancelled = !Chosen;
  if (Chosen)
    Record.Name = *Chosen;
  recordDialog(Record);
  if (!Chosen)
    return FALSE;
  return answerInto(*Ofn, *Chosen) ? TRUE : FALSE;
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" {

BOOL GetOpenFileName(LPOPENFILENAME Ofn) { return runFileDialog(Ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME Ofn) { return runFileDialog(Ofn, true); }
DWORD CommDlgExtendedError(void) { return LastDialogError; }

} // extern "C"
