// The TV guide jump script: a small script file and a registry copy of it
// whose getJumpData() names the area, the channel, the programme caption
// and the time of the picture on screen, for the guide's own web pages.
// Present only when the installation made its registry key.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace capgraph {

inline constexpr const char *GuideKey = "SOFTWARE\\Corvane Corporation\\Tavisk\\Vidmora";

// The text of a field made safe inside a script string literal: a ':'
// becomes a blank (the jump text keeps its eight fields), and backslash,
// quotes, "<" and every control or line-break character become \uXXXX.
std::string escapeScriptText(const std::string &Text);

// "@TZJ:1:pref:area:ch:caption:time:JZT@" with the fields escaped.
std::string guideJumpData(const std::string &Prefecture, const std::string &Area, uint16_t Channel,
                          const std::string &Caption, std::time_t Time);
std::string guideScriptText(const std::string &Host, const std::string &JumpData);

class CGuideJumpScript {
public:
  static bool IsGuideScriptEnabled();
  void LoadGuideSettings();
  // Builds and stores the script; always answers 1.
  int WriteGuideScript(uint16_t Channel, const std::string &Caption, std::time_t Time);
  // Undoes what WriteGuideScript stored.
  void RemoveGuideScript();

  const std::string &host() const { return Host; }
  const std::string &path() const { return ScriptPath; }

private:
  std::string Host;
  bool RegistryWritten = false;
  bool FileWritten = false;
  std::string ScriptPath;
  std::string Area;
  std::string Prefecture;
};

} // namespace capgraph
