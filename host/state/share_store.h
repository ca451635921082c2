// The shared folders of a state: each share is a folder STATE/shares/NAME and a
// line "NAME<TAB>FOLDER<TAB>READERS" of the shares file (STATE + kSharesFile) that
// the share path resolver reads. `share add` and the state init both write shares
// through here.
#pragma once

#include "base/status.h"

#include <string>
#include <vector>

// True for a share name: one or more letters, digits, "_", "-" and ".", not
// starting with ".".
bool IsValidShareName(const std::string& name);

// The shares file of `stateDir`: kSharesFile itself inside the host's private view
// of the state (and on the appliance, state "/"), else STATE + kSharesFile.
std::string SharesFileOf(const std::string& stateDir);
// The folder that holds the files of share `name` of `stateDir`.
std::string ShareFolderOf(const std::string& stateDir, const std::string& name);

// Makes the share's folder when it is missing and adds the share's line to the
// shares file, or replaces the line of the share of that name; other lines stay
// as they are. `readers` empty lets every user read the share ("*"); otherwise
// only the named users. Refuses an invalid share name and a reader that is not a
// valid user name or holds ",", "*" or white space, without changing anything.
Status AddShare(const std::string& stateDir, const std::string& name,
                const std::vector<std::string>& readers);
