// Makes a state's folders, pages, pictures and demo share. Runs inside the
// state's view, so the appliance's paths are written as the module sees them and
// land in STATE/etc and STATE/usr.
#include "state.h"

#include "generated_image.h"
#include "sandbox.h"
#include "share_store.h"
#include "vips_init.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Enters a state's view and fills it with folders, web pages, generated pictures and a listed demo
// share. OpenState enters the view first, then InitState runs its steps in order, each only while
// the status is still ok, so the first failure ends the work and is returned. Folders, pictures
// and a share entry that already exist are kept, which lets this run on every opening; only the
// web pages are written again. One Made passes through the steps and gathers a line for what each
// did.
struct Picture {
  const char* name;
  PictureStyle style;
};

// Each style gives the top colour, the bottom colour and the wave count: sea.jpg blends from light
// blue (150, 210, 240) down to dark blue (8, 48, 110) with 4 waves. InitState draws this table
// twice, at 1920x1080 and at 3840x2160, into separate folders.
const Picture kDefaultBackgrounds[] = {
    {"dawn.jpg", {{58, 28, 92}, {246, 160, 92}, 1}},
    {"sea.jpg", {{150, 210, 240}, {8, 48, 110}, 4}},
    {"forest.jpg", {{170, 210, 120}, {14, 60, 24}, 9}},
};

const Picture kSharePictures[] = {
    {"sea.jpg", {{120, 190, 235}, {10, 60, 120}, 3}},
    {"sunset.png", {{250, 200, 80}, {120, 20, 60}, 1}},
    {"city.jpg", {{40, 40, 60}, {200, 200, 210}, 16}},
};

constexpr const char* kShareName = "Public";

// Collects what was made, for `init` to show.
class Made {
 public:
  // `lines` may be null when the caller wants no report; Add then does nothing.
  explicit Made(std::vector<std::string>* lines) : lines_(lines) {}
  void Add(const std::string& line) const {
    if (lines_ != nullptr) lines_->push_back(line);
  }

 private:
  std::vector<std::string>* lines_;
};

Status MakeDir(const std::string& path, fs::perms mode, const Made& made) {
  std::error_code error;
  // A folder that is already there keeps its mode, even if it differs from `mode`, and is not
  // reported.
  if (fs::is_directory(path, error)) return Status::Ok();
  fs::create_directories(path, error);
  // The mode is set separately because create_directories makes folders under the process's umask.
  // It applies to the last folder only, not to parents made on the way. The check keeps an earlier
  // error from being overwritten.
  if (!error) fs::permissions(path, mode, error);
  if (error) return Status::Error("cannot make " + path + ": " + error.message());
  made.Add("folder " + path);
  return Status::Ok();
}

Status MakePictures(const std::string& dir, const Picture* pictures, size_t count, int width,
                    int height, const Made& made) {
  Status status = MakeDir(dir, fs::perms(0755), made);
  for (size_t i = 0; i < count && status.ok(); ++i) {
    std::string path = dir + "/" + pictures[i].name;
    // A picture of that name is kept whatever its content or size, so one that was replaced by
    // hand survives.
    if (fs::exists(path)) continue;
    status = WritePicture(path, width, height, pictures[i].style);
    if (status.ok()) {
      made.Add("picture " + path + " (" + std::to_string(width) + "x" + std::to_string(height) +
               ")");
    }
  }
  return status;
}

// Copies the web pages into the web root, replacing older copies. Files that
// the module put there (the login image links) are left alone.
Status CopyWebPages(const Made& made) {
  std::error_code error;
  fs::copy(DefaultWebDir(), kWebRoot,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) {
    return Status::Error("cannot copy the web pages of " + DefaultWebDir() + " to " + kWebRoot +
                         ": " + error.message());
  }
  made.Add(std::string("web pages in ") + kWebRoot + " (refreshed)");
  return Status::Ok();
}

// Lists the demo share, readable by every user, unless a share of that name is
// listed already (its readers may have been changed since).
Status ListDemoShare(const std::string& state, const Made& made) {
  // The tab ends the name, so a share called "Public2" does not count as "Public". A shares file
  // that cannot be opened yields no lines, and the share is then added.
  std::string prefix = std::string(kShareName) + "\t";
  std::ifstream in(SharesFileOf(state));
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) return Status::Ok();
  }
  Status status = AddShare(state, kShareName, {});
  if (status.ok()) made.Add(std::string("share ") + kShareName + " in " + SharesFileOf(state));
  return status;
}

}  // namespace

Status InitState(const std::string& stateDir, std::vector<std::string>* lines) {
  std::error_code error;
  fs::path resolved = fs::canonical(stateDir, error);
  // The steps below write to absolute paths such as /usr/vexo/etc, which would reach the real
  // system outside the view. With no view entered SandboxStateDir() is empty, which no canonical
  // path equals, so the call is refused.
  if (error || resolved.string() != SandboxStateDir()) {
    return Status::Error("the view of the state " + stateDir + " is not entered: enter it first");
  }
  const std::string state = resolved.string();
  const std::string shareFolder = ShareFolderOf(state, kShareName);
  Made made(lines);
  const fs::perms kPrivate = fs::perms::owner_all;
  const fs::perms kShared = fs::perms(0755);
  Status status = MakeDir(state + "/tmp", kPrivate, made);
  if (status.ok()) status = MakeDir(state + "/host", kPrivate, made);
  for (const char* dir : {"/usr/vexo/etc", "/usr/vexo/etc/login_image", "/usr/vexo/preference",
                          kWebRoot}) {
    if (status.ok()) status = MakeDir(dir, kShared, made);
  }
  if (status.ok()) status = CopyWebPages(made);
  // libvips must be started before the first MakePictures, which draws with it.
  if (status.ok()) status = InitVips();
  if (status.ok()) {
    status = MakePictures(kDefaultBackgroundDir, kDefaultBackgrounds,
                          std::size(kDefaultBackgrounds), 1920, 1080, made);
  }
  if (status.ok()) {
    status = MakePictures(kDefaultBackgroundHdDir, kDefaultBackgrounds,
                          std::size(kDefaultBackgrounds), 3840, 2160, made);
  }
  if (status.ok()) {
    status = MakePictures(shareFolder, kSharePictures, std::size(kSharePictures), 1280, 720, made);
  }
  // Listed last, so the share is added only once its folder and pictures are in place.
  if (status.ok()) status = ListDemoShare(state, made);
  return status;
}

Status OpenState(const std::string& stateDir, std::vector<std::string>* made) {
  // "/" stands for the real system, where nothing is made. EnterSandbox would accept it without
  // entering a view, and InitState would then refuse it.
  if (stateDir == "/") return Status::Ok();
  Status status = EnterSandbox(stateDir);
  if (status.ok()) status = InitState(stateDir, made);
  return status;
}

std::string DefaultWebDir() { return VEXO_WEB_DIR; }
