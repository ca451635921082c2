// The list of shared folders as the shares file holds it, looked up one share
// at a time.
#pragma once

#include <string>

struct ShareEntry {
  std::string name;
  std::string folder;
  std::string readers;  // "*" or user names separated by ","
};

// Finds the share called exactly `name` in the file at `path`. False when the
// file cannot be read or holds no well-formed line for that share.
bool FindShare(const std::string& path, const std::string& name, ShareEntry& entry);

// True when `user` (never the empty name) is among the share's readers.
bool MayRead(const ShareEntry& entry, const std::string& user);
