// Installation of a login logo or background: the new image is found and
// checked first, then the previous installation is removed, the image copied
// under its fixed name in /usr/vexo/etc, linked into the web root, and its
// extension and a new sequence number recorded.
#include "image_selector.h"
#include "login_config_handler.h"
#include "login_settings.h"
#include "qlibc.h"
#include "velmar_file_share.h"

#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace VEXO {
namespace Core {
namespace Theme {

namespace {

constexpr int kPathSize = 4096;

enum class Source { kShare, kDefault, kHistory };

Source SourceOf(const std::string& source) {
  if (strcasecmp(source.c_str(), "fromNQ") == 0) return Source::kShare;
  if (strcasecmp(source.c_str(), "default") == 0) return Source::kDefault;
  return Source::kHistory;
}

// True when one of the "/"-separated parts of `name` is "..".
bool HasParentPart(const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void JoinPath(char* path, const char* folder, const char* name) {
  std::memset(path, 0, kPathSize);
  std::snprintf(path, kPathSize, "%s/%s", folder, name);
}

void InstalledPath(char* path, const char* folder, const char* baseName, const char* ext) {
  std::memset(path, 0, kPathSize);
  std::snprintf(path, kPathSize, "%s/%s%s", folder, baseName, ext);
}

bool IsRegularFile(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) return true;
  syslog(LOG_ERR, "%s:%d File not exists! [%s]", kLoginLogName, __LINE__, path);
  return false;
}

void RemovePrevious(const InstalledImage& kind, const char* previousExt) {
  char path[kPathSize];
  const bool background = &kind == &kInstalledBackground;
  InstalledPath(path, kWebRoot, kind.baseName, previousExt);
  unlink(path);
  if (background) {
    InstalledPath(path, kWebRoot, kInstalledBackgroundHdName, previousExt);
    unlink(path);
  }
  InstalledPath(path, kInstalledImageDir, kind.baseName, previousExt);
  unlink(path);
  if (background) {
    InstalledPath(path, kInstalledImageDir, kInstalledBackgroundHdName, previousExt);
    unlink(path);
  }
}

// A file in a shared folder, resolved for the user and stored as the kind's
// newest history entry; the stored copy is what gets installed.
bool TakeFromShare(const std::string& name, const std::string& user, const InstalledImage& kind,
                   const char* ext, char* sourcePath) {
  VelmarFileShare fileShare;
  std::string fullPath, shareName, shareFolder, relativePath;
  if (fileShare.WfmFullPathGet(name.c_str(), fullPath, shareName, shareFolder, relativePath,
                               user) == 0) {
    return false;
  }
  char thumbPath[kPathSize];
  std::memset(sourcePath, 0, kPathSize);
  std::memset(thumbPath, 0, sizeof(thumbPath));
  return ImageSelectorUtils::AddLoginHistory(kind.historyWord, fullPath.c_str(), ext, sourcePath,
                                             thumbPath, kPathSize, kPathSize) != 0;
}

}  // namespace

bool LoginConfigHandler::SetImage(const std::string& source, const std::string& name,
                                  bool background) {
  if (source.empty() || name.empty()) return false;
  const Source from = SourceOf(source);
  if (from != Source::kShare && HasParentPart(name)) return false;
  const InstalledImage& kind = background ? kInstalledBackground : kInstalledLogo;

  char previousExt[kInstalledExtSize];
  std::memset(previousExt, 0, sizeof(previousExt));
  if (QLIBCFileGetKeyValue(kSettingsFile, kind.extKey, previousExt, kInstalledExtSize, 0) <= 0) {
    std::snprintf(previousExt, sizeof(previousExt), "%s", kDefaultImageExt);
  }
  char seqText[kPathSize];
  std::memset(seqText, 0, sizeof(seqText));
  int previousSeq = 0;
  if (QLIBCFileGetKeyValue(kSettingsFile, kind.seqKey, seqText, kPathSize, 0) > 0) {
    previousSeq = ParseSettingInt(seqText);
  }
  char ext[kInstalledExtSize];
  std::snprintf(ext, sizeof(ext), "%s", InstalledExtOf(name).c_str());

  // The new image is had before anything of the current installation goes, so
  // that a wrong name leaves the login page as it was.
  char sourcePath[kPathSize];
  char hdSource[kPathSize];
  const bool withHd = background && from == Source::kDefault;
  if (from == Source::kShare) {
    if (!TakeFromShare(name, request->GetLoginUserName(), kind, ext, sourcePath)) return false;
  } else {
    JoinPath(sourcePath, from == Source::kDefault ? kDefaultBackgroundDir : kLoginHistoryDir,
             name.c_str());
    if (withHd) {
      JoinPath(hdSource, kDefaultBackgroundHdDir, name.c_str());
      if (!IsRegularFile(hdSource)) return false;
    }
    if (!IsRegularFile(sourcePath)) return false;
  }

  RemovePrevious(kind, previousExt);
  char copyPath[kPathSize];
  if (withHd) {
    InstalledPath(copyPath, kInstalledImageDir, kInstalledBackgroundHdName, ext);
    if (!CopyAndLink(hdSource, copyPath, kWebRoot)) return false;
  }
  InstalledPath(copyPath, kInstalledImageDir, kind.baseName, ext);
  if (!CopyAndLink(sourcePath, copyPath, kWebRoot)) return false;

  if (QLIBCINFOSetKeyValue(kind.extKey, ext) < 0) return false;
  char seq[32];
  std::memset(seq, 0, sizeof(seq));
  // The number only has to change; at the top of the range it wraps around.
  std::snprintf(seq, sizeof(seq), "%d", previousSeq == INT_MAX ? INT_MIN : previousSeq + 1);
  return QLIBCINFOSetKeyValue(kind.seqKey, seq) >= 0;
}

bool LoginConfigHandler::CopyAndLink(const std::string& source, const std::string& copyPath,
                                     const std::string& linkDir) {
  struct stat info;
  if (stat(source.c_str(), &info) != 0) {
    syslog(LOG_ERR, "%s:%d File not exists! [%s]", kLoginLogName, __LINE__, source.c_str());
    return false;
  }
  if (QLIBCExec("/bin/cp", "-f", source.c_str(), copyPath.c_str(), nullptr) < 0) return false;
  return QLIBCExec("/bin/ln", "-sf", copyPath.c_str(), linkDir.c_str(), nullptr) >= 0;
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
