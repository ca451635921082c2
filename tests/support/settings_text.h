// A strict reading of a settings file, for tests that check that whatever
// happened to its writers the file is whole: every line must be key="value"
// exactly as the writer writes it (escapes included), or the file fails.
#pragma once

#include <map>
#include <sstream>
#include <string>

// The byte an escape at line[*i] (a backslash) stands for; *i ends on its last
// character.
inline char UnescapedSettingsByte(const std::string& line, size_t* i) {
  char e = line[++*i];
  switch (e) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'x':
      *i += 2;
      return static_cast<char>(std::stoi(line.substr(*i - 1, 2), nullptr, 16));
    default: return e;
  }
}

// The keys and values of `text`; false, with the first line that is not
// key="value" in `badLine`, when there is one.
inline bool ParseSettingsStrictly(const std::string& text,
                                  std::map<std::string, std::string>* out, std::string* badLine) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find("=\"");
    std::string value;
    size_t i = eq == std::string::npos ? line.size() : eq + 2;
    for (; i < line.size() && line[i] != '"'; ++i) {
      const bool escape = line[i] == '\\' && i + 1 < line.size();
      value.push_back(escape ? UnescapedSettingsByte(line, &i) : line[i]);
    }
    if (eq == 0 || i + 1 != line.size()) {
      *badLine = line;
      return false;
    }
    (*out)[line.substr(0, eq)] = value;
  }
  return true;
}
