#pragma once
// The configuration file: key/value lines bound to program variables by a
// fixed table. Sized values use the byte-string encoding of movie headers
// (decimal for 1, 2 and 4 bytes, "base64:..." otherwise, "0x..." accepted).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct HostSettings;

// One table entry: size 0 means the variable is a text (std::string).
struct ConfigSetting {
  std::string key;
  void* address;
  uint32_t size;
  bool is_signed = false;   // a signed number: written and read with its sign
};

// The table of every key of zorven.cfg bound to the fields of settings.
std::vector<ConfigSetting> ConfigTable(HostSettings* settings);

struct ConfigLoadResult {
  bool file_found = false;
  int bad_values = 0;            // sized values that could not be decoded
  std::vector<std::string> bad_keys;
  std::vector<int> bad_lines;    // the line of each bad key (1 = first)
};

class ConfigFile {
 public:
  // Parses the text of a configuration file into the map (after "!version").
  void Parse(const std::string& text);
  // Reads path (a missing file is no error) and assigns every table entry
  // whose key is present. Undecodable values leave their variable alone and
  // show "Config error: error parsing parameter" once, followed by the file,
  // the lines and the keys. A damaged file is copied, as it was read, to
  // path + ".bad" before anything can overwrite it, and the rewritten file
  // then keeps only the keys of the table.
  ConfigLoadResult Load(const std::string& path, const std::vector<ConfigSetting>& table);
  // Assigns from the map already parsed (no file access, no messages).
  ConfigLoadResult Assign(const std::vector<ConfigSetting>& table);
  // Stores every entry into the map and writes the whole map, in key order,
  // through a temporary file renamed over path. False when nothing could be
  // written (the old file is then untouched).
  bool Save(const std::string& path, const std::vector<ConfigSetting>& table);
  void Store(const std::vector<ConfigSetting>& table);
  std::string Format() const;
  const std::map<std::string, std::string>& entries() const { return map_; }

 private:
  std::map<std::string, std::string> map_;
  std::map<std::string, int> lines_;   // line of each key in the parsed text
  bool damaged_ = false;
};

// Keys whose text is held back from the file (the network password).
bool ConfigKeyIsSecret(const std::string& key);

// Writes data to path through path + ".tmp" and a rename; false on failure.
bool ConfigWriteFileAtomic(const std::string& path, const std::string& data);
