// Writing a parsed script as C++: the resources as constant tables read in
// place, and the ids header.
#include "tools/tavrc/script.h"

#include "platform/kernel/resource_types.h"
#include "platform/kernel/version_block.h"
#include "platform/user/menu_types.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <tuple>

namespace tavrc {

namespace {

// A C++ string literal of Text. Bytes outside printable ASCII are written as
// three-digit octal escapes, which no following character can extend; UTF-8
// sequences go through the same way, byte for byte.
std::string literal(const std::string &Text) {
  std::string Out = "\"";
  // Unsigned char keeps bytes from 0x80 up positive for the range test and for %o: the two bytes
  // of "é", C3 A9, come out as \303\251.
  for (unsigned char C : Text) {
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C >= 0x20 && C < 0x7F) {
      Out += static_cast<char>(C);
    } else {
      // A backslash, three digits and the terminating zero need five bytes, since no byte goes
      // past \377.
      char Escape[6];
      std::snprintf(Escape, sizeof Escape, "\\%03o", C);
      Out += Escape;
    }
  }
  return Out + "\"";
}

// A name's comment as the header writes it after the definition. Control
// bytes become spaces (the compiler takes a lone carriage return as the end
// of a line, which would turn the rest of the comment into code), and a
// comment ending in a backslash, which would join the next definition to the
// comment, is written as a block comment instead.
std::string headerComment(const std::string &Text) {
  std::string Clean;
  for (unsigned char C : Text)
    Clean += C < 0x20 || C == 0x7F ? ' ' : static_cast<char>(C);
  // Trailing blanks go before the backslash test, so a backslash followed by spaces or a carriage
  // return is still seen as the last character.
  while (!Clean.empty() && Clean.back() == ' ')
    Clean.pop_back();
  if (Clean.empty())
    return {};
  if (Clean.back() != '\\')
    return " // " + Clean;
  std::string Block;
  for (size_t I = 0; I < Clean.size(); ++I) {
    Block += Clean[I];
    if (Clean[I] == '*' && I + 1 < Clean.size() && Clean[I + 1] == '/')
      Block += ' ';
  }
  return " /* " + Block + " */";
}

// Writes Data as a C++ array of decimal numbers, sixteen to a line. The cast to unsigned matters:
// a uint8_t sent to a stream prints as a character, not as a number. Attributes go in front of the
// definition as given, so the caller supplies the blank after them.
void bytes(std::ostream &Out, const std::string &Name, const std::vector<uint8_t> &Data,
           const char *Attributes = "") {
  Out << Attributes << "const unsigned char " << Name << "[] = {";
  for (size_t I = 0; I < Data.size(); ++I)
    Out << (I % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(Data[I]) << ",";
  Out << "\n};\n";
}

// Pads to eight digits, so 0x80 is written as 0x00000080; ten characters and the terminating zero
// fit the buffer.
std::string hex(uint32_t V) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "0x%08X", V);
  return Buffer;
}

// Writes a menu tree as one flat list, a pop-up directly followed by its children. MF_END on the
// last item of a level is what shows where that level stops: File with Open and Exit, then Help
// with About, gives File, Open, Exit with MF_END, Help with MF_END, About with MF_END. A pop-up
// carries the mark for its own level, before its children are listed.
void flatten(const std::vector<MenuItem> &Items, std::vector<std::tuple<std::string, unsigned, unsigned>> &Out) {
  for (size_t I = 0; I < Items.size(); ++I) {
    const MenuItem &M = Items[I];
    unsigned Flags = M.Flags | (I + 1 == Items.size() ? MF_END : 0);
    Out.emplace_back(M.Separator ? std::string() : literal(M.Text), M.Id, Flags);
    // A separator gets a null pointer as its text, which keeps it apart from an item whose text is
    // the empty literal.
    if (M.Separator)
      std::get<0>(Out.back()) = "nullptr";
    flatten(M.Children, Out);
  }
}

// One row of the directory to be written. Size, Param and Data are C++ expressions rather than
// values, so a size can be a sizeof left to the compiler of the generated source, and Data the
// name or address of a table written earlier.
struct Entry {
  unsigned Type, Id;
  std::string Size, Param, Data;
};

} // namespace

// Tables are written as they are met while an Entry for each is kept aside, because the directory
// has to follow the tables it points at. Table names end in the resource id and rely on the parser
// refusing a second resource of the same type and id; a duplicate would define one name twice.
std::string emitSource(const Script &S, const std::string &ScriptName,
                       const std::string &HeaderInclude) {
  std::ostringstream Out;
  Out << "// Written by tavrc from " << ScriptName << ": edit the script, not this file.\n"
      << "#include \"platform/kernel/resource.h\"\n"
      << "#include \"platform/kernel/resource_types.h\"\n";
  if (!HeaderInclude.empty())
    Out << "#include \"" << HeaderInclude << "\"\n";
  Out << "\nnamespace {\n\n";
  std::vector<Entry> Entries;

  for (const Image &I : S.Images) {
    // The parser's image() passes the same three numbers to define(); the two places must agree
    // for its duplicate check to cover what is written here.
    const unsigned Type = I.Kind == ImageKind::Icon ? 3 : I.Kind == ImageKind::Cursor ? 1 : 2;
    const std::string Name = "Image_" + std::to_string(Type) + "_" + std::to_string(I.Id);
    bytes(Out, Name, I.Png);
    // Param packs a hot spot with x in the low half and y in the high half: (5, 3) becomes 196613.
    Entries.push_back({Type, I.Id, std::to_string(I.Png.size()),
                       std::to_string(I.HotX | (I.HotY << 16)), Name});
  }

  for (const Dialog &D : S.Dialogs) {
    const std::string Id = std::to_string(D.Id);
    // C++ has no array of zero elements, so a dialog without controls writes none, and its
    // template holds nullptr with a count of 0.
    if (!D.Controls.empty()) {
      Out << "const TaviskDialogItem DialogItems_" << Id << "[] = {\n";
      for (const Control &C : D.Controls)
        Out << "    {" << literal(C.Class) << ", " << C.Id << ", " << C.X << ", " << C.Y << ", "
            << C.Width << ", " << C.Height << ", " << hex(C.Style) << ", " << hex(C.ExStyle)
            << ", " << literal(C.Text) << ", " << C.HelpId << "},\n";
      Out << "};\n";
    }
    Out << "const TaviskDialogTemplate Dialog_" << Id << " = {" << hex(D.Style) << ", "
        << hex(D.ExStyle) << ", " << D.X << ", " << D.Y << ", " << D.Width << ", " << D.Height
        << ", " << literal(D.Caption) << ", " << D.Menu << ", " << D.FontSize << ", " << D.HelpId
        << ", " << D.Controls.size() << ", "
        << (D.Controls.empty() ? "nullptr" : "DialogItems_" + Id) << "};\n";
    // The size covers the template alone; the controls lie in their own array, reached through the
    // template's pointer.
    Entries.push_back({5, D.Id, "sizeof(TaviskDialogTemplate)", "0", "&Dialog_" + Id});
  }

  for (const Menu &M : S.Menus) {
    const std::string Id = std::to_string(M.Id);
    std::vector<std::tuple<std::string, unsigned, unsigned>> Flat;
    flatten(M.Items, Flat);
    Out << "const TaviskMenuItem MenuItems_" << Id << "[] = {\n";
    for (const auto &[Text, ItemId, Flags] : Flat)
      Out << "    {" << Text << ", " << ItemId << ", " << hex(Flags) << "},\n";
    Out << "};\nconst TaviskMenuTemplate Menu_" << Id << " = {" << Flat.size() << ", MenuItems_"
        << Id << "};\n";
    Entries.push_back({4, M.Id, "sizeof(TaviskMenuTemplate)", "0", "&Menu_" + Id});
  }

  for (const Accelerators &A : S.AcceleratorTables) {
    const std::string Id = std::to_string(A.Id);
    Out << "const ACCEL Accel_" << Id << "[] = {\n";
    for (const Accel &E : A.Entries)
      Out << "    {" << unsigned(E.Virt) << ", " << E.Key << ", " << E.Command << "},\n";
    Out << "};\n";
    // No template stands in front of accelerators: the entry points at the array itself, and the
    // number of rows follows from its size.
    Entries.push_back({9, A.Id, "sizeof(Accel_" + Id + ")", "0", "Accel_" + Id});
  }

  for (const Toolbar &T : S.Toolbars) {
    const std::string Id = std::to_string(T.Id);
    Out << "const WORD ToolbarIds_" << Id << "[] = {";
    for (unsigned B : T.Ids)
      Out << B << ", ";
    Out << "};\nconst TaviskToolbarTemplate Toolbar_" << Id << " = {" << T.ButtonWidth << ", "
        << T.ButtonHeight << ", " << T.Ids.size() << ", ToolbarIds_" << Id << "};\n";
    Entries.push_back({241, T.Id, "sizeof(TaviskToolbarTemplate)", "0", "&Toolbar_" + Id});
  }

  if (S.VersionBlock.Present) {
    const Version &V = S.VersionBlock;
    VS_FIXEDFILEINFO Fixed{};
    Fixed.dwSignature = VS_FFI_SIGNATURE;
    Fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    Fixed.dwFileVersionMS = (DWORD(V.File[0]) << 16) | V.File[1];
    Fixed.dwFileVersionLS = (DWORD(V.File[2]) << 16) | V.File[3];
    Fixed.dwProductVersionMS = (DWORD(V.Product[0]) << 16) | V.Product[1];
    Fixed.dwProductVersionLS = (DWORD(V.Product[2]) << 16) | V.Product[3];
    Fixed.dwFileFlagsMask = 0x3F;
    Fixed.dwFileOS = VOS__WINDOWS32;
    const std::vector<uint8_t> Block = tavisk::version::encode(Fixed, V.Values, tavisk::version::translation(V.Language, V.CodePage));
    // Kept in its own section, even though nothing in the module reads it, so
    // GetFileVersionInfo finds it in the file by the section's name.
    bytes(Out, "VersionBlock", Block,
          "[[gnu::used, gnu::retain, gnu::section(\".tavisk_version\")]] ");
    Entries.push_back({16, 1, std::to_string(Block.size()), "0", "VersionBlock"});
  }

  // Strings stay out of Entries: they get a table and an exported symbol of their own, in the
  // order of the script.
  if (!S.Strings.empty()) {
    Out << "const TaviskStringResource Strings[] = {\n";
    for (const StringDef &D : S.Strings)
      Out << "    {" << D.Id << ", " << literal(D.Text) << "},\n";
    Out << "};\n";
  }

  // The directory comes out by type and then by id, whatever order the script had. No two entries
  // compare equal, so the result does not depend on how std::sort treats ties.
  std::sort(Entries.begin(), Entries.end(), [](const Entry &A, const Entry &B) {
    return std::tie(A.Type, A.Id) < std::tie(B.Type, B.Id);
  });
  if (!Entries.empty()) {
    Out << "const TaviskResource Entries[] = {\n";
    for (const Entry &E : Entries)
      Out << "    {" << E.Type << ", " << E.Id << ", static_cast<DWORD>(" << E.Size << "), "
          << E.Param << ", " << E.Data << "},\n";
    Out << "};\n";
  }
  // Both exported symbols stand outside the unnamed namespace and are written even for an empty
  // script, with a count of 0 and nullptr.
  Out << "\n} // namespace\n\n"
      << "TAVISK_EXPORT const TaviskStringTable tavisk_string_table = {" << S.Strings.size()
      << ", " << (S.Strings.empty() ? "nullptr" : "Strings") << "};\n"
      << "TAVISK_EXPORT const TaviskResourceDirectory tavisk_resources = {" << Entries.size()
      << ", " << (Entries.empty() ? "nullptr" : "Entries") << "};\n";
  return Out.str();
}

std::string emitHeader(const Script &S, const std::string &ScriptName) {
  std::ostringstream Out;
  Out << "// Resource ids of " << ScriptName
      << ", written by tavrc: edit the script, not this file.\n#pragma once\n\n";
  // A nested name such as "app::ids" opens as one C++17 namespace definition, so a single brace
  // closes it below.
  if (!S.Namespace.empty())
    Out << "namespace " << S.Namespace << " {\n\n";
  for (const NameDef &N : S.Names) {
    Out << "inline constexpr unsigned " << N.Name << " = " << N.Value << ";";
    Out << headerComment(N.Comment) << "\n";
  }
  if (!S.Namespace.empty())
    Out << "\n} // namespace " << S.Namespace << "\n";
  return Out.str();
}

} // namespace tavrc
