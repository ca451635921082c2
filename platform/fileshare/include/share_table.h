// The list of shared folders as the shares file holds it, one share a line:
// NAME<TAB>FOLDER<TAB>READERS, FOLDER an absolute path. The one reading and
// writing of that line; shares are looked up one at a time.
#pragma once

#include <string>
#include <vector>

struct ShareEntry {
  std::string name;
  std::string folder;
  std::string readers;  // "*" or user names separated by ","
};

// Reads one line of the file (without its line break) into `entry`. False for
// a line that is not a share: fewer than three fields, an empty name, or a
// folder that is not absolute. READERS is taken without blanks around it.
bool ParseShareLine(const std::string& line, ShareEntry& entry);

// The line of `entry`, without a line break: what ParseShareLine reads back.
std::string ShareLine(const ShareEntry& entry);

// Every well-formed share line of the file at `path`, in the file's order;
// empty when the file cannot be read. A name may come more than once: the
// first of its lines is the one FindShare finds.
std::vector<ShareEntry> ReadShares(const std::string& path);

// Finds the share called exactly `name` in the file at `path`. False when the
// file cannot be read or holds no well-formed line for that share.
bool FindShare(const std::string& path, const std::string& name, ShareEntry& entry);

// True when `user` (never the empty name) is among the share's readers.
bool MayRead(const ShareEntry& entry, const std::string& user);

// True when the absolute path `path` is `folder` itself or lies below it, on a
// "/" boundary. Both must be resolved (no ".", "..", links or doubled "/"): this
// compares text only.
bool IsInsideFolder(const std::string& path, const std::string& folder);
