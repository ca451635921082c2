// Makes a state's folders, pages, pictures and demo share. Runs inside the
// state's view, so the appliance's paths are written as the module sees them and
// land in STATE/etc and STATE/usr.
#include "state/state.h"

#include "image_selector.h"
#include "preference_dir.h"
#include "share_table.h"
#include "state/generated_image.h"
#include "state/sandbox.h"
#include "state/share_store.h"
#include "state/web_pages.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// FindMissingPictures joins the name to a folder, and the style goes unchanged into the job that
// draws the file.
struct Picture {
  const char* name;
  PictureStyle style;
};

// DrawMissingPictures uses this list twice, for the 1920x1080 folder and for the 3840x2160 one, so
// an entry added here gives two files.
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

// Names both the folder under STATE/shares and the line in the shares file. It must pass
// IsValidShareName, or AddShare refuses it and InitState fails.
constexpr const char* kShareName = "Public";

// Collects what was made, for `init` to show.
class Made {
 public:
  explicit Made(std::vector<std::string>* lines) : lines_(lines) {}
  void Add(const std::string& line) const {
    // Callers of InitState may pass no list; the steps then report as usual and the lines are
    // dropped here.
    if (lines_ != nullptr) lines_->push_back(line);
  }

 private:
  std::vector<std::string>* lines_;
};

// The mode is given only to a folder made here: one that exists keeps its own mode, and parents
// made on the way get the default one.
Status MakeDir(const std::string& path, fs::perms mode, const Made& made) {
  std::error_code error;
  if (fs::is_directory(path, error)) return Status::Ok();
  fs::create_directories(path, error);
  // Set in a step of its own because the process's umask would otherwise take bits away from the
  // mode.
  if (!error) fs::permissions(path, mode, error);
  if (error) return Status::Error("cannot make " + path + ": " + error.message());
  made.Add("folder " + path);
  return Status::Ok();
}

// Makes `dir` and adds a job for each picture missing from it.
Status FindMissingPictures(const std::string& dir, const Picture* pictures, size_t count,
                           int width, int height, std::vector<PictureJob>* jobs,
                           const Made& made) {
  Status status = MakeDir(dir, fs::perms(0755), made);
  for (size_t i = 0; i < count && status.ok(); ++i) {
    std::string path = dir + "/" + pictures[i].name;
    // Only existence counts, so a picture that was replaced under the same name is kept.
    if (!fs::exists(path)) jobs->push_back({path, width, height, pictures[i].style});
  }
  return status;
}

// Gathers the jobs of all three folders first and draws them in one call. On an empty state that
// is 3 + 3 + 3 = 9 jobs; with only sunset.png deleted it is one, at 1280x720. The lines for `init`
// are added after WritePictures has succeeded, so none names a picture of a failed run.
Status DrawMissingPictures(const std::string& shareFolder, const Made& made) {
  std::vector<PictureJob> jobs;
  Status status = FindMissingPictures(kDefaultBackgroundDir, kDefaultBackgrounds,
                                      std::size(kDefaultBackgrounds), 1920, 1080, &jobs, made);
  if (status.ok()) {
    status = FindMissingPictures(kDefaultBackgroundHdDir, kDefaultBackgrounds,
                                 std::size(kDefaultBackgrounds), 3840, 2160, &jobs, made);
  }
  if (status.ok()) {
    status = FindMissingPictures(shareFolder, kSharePictures, std::size(kSharePictures), 1280,
                                 720, &jobs, made);
  }
  if (status.ok()) status = WritePictures(jobs);
  if (!status.ok()) return status;
  for (const PictureJob& job : jobs) {
    made.Add("picture " + job.path + " (" + std::to_string(job.width) + "x" +
             std::to_string(job.height) + ")");
  }
  return Status::Ok();
}

// Lists the demo share, readable by every user, unless a share of that name is
// listed already (its readers may have been changed since).
Status ListDemoShare(const std::string& state, const Made& made) {
  ShareEntry listed;
  // Looked up first because AddShare replaces a line of the same name, which would set the readers
  // back to "*" on every run.
  if (FindShare(SharesFileOf(state), kShareName, listed)) return Status::Ok();
  Status status = AddShare(state, kShareName, {});
  if (status.ok()) made.Add(std::string("share ") + kShareName + " in " + SharesFileOf(state));
  return status;
}

}  // namespace

Status InitState(const std::string& stateDir, std::vector<std::string>* lines) {
  std::error_code error;
  fs::path resolved = fs::canonical(stateDir, error);
  // Keeps the writes below off the real /etc and /usr. Outside a view SandboxStateDir is empty and
  // can't equal a canonical path. Comparing the canonical form lets a relative path or a symbolic
  // link to the state pass.
  if (error || resolved.string() != SandboxStateDir()) {
    return Status::Error("the view of the state " + stateDir + " is not entered: enter it first");
  }
  const std::string state = resolved.string();
  Made made(lines);
  const fs::perms kPrivate = fs::perms::owner_all;
  const fs::perms kShared = fs::perms(0755);
  // From here on each step runs only while `status` is ok, so the first error stops the rest and
  // is returned. What was made before it stays, and a later run goes on from there.
  Status status = MakeDir(TmpDirOf(state), kPrivate, made);
  if (status.ok()) status = MakeDir(state + "/host", kPrivate, made);
  for (const char* dir : {kInstalledImageDir, ImageSelectorUtils::kLoginImageDir,
                          ImageSelectorUtils::kPreferenceRoot, kWebRoot}) {
    if (status.ok()) status = MakeDir(dir, kShared, made);
  }
  size_t pages = 0;
  if (status.ok()) status = CopyWebPages(DefaultWebDir(), kWebRoot, &pages);
  if (status.ok() && pages > 0) made.Add(std::to_string(pages) + " web page files in " + kWebRoot);
  // Makes the share's folder and pictures before the share is listed, so that a failure in drawing
  // doesn't leave a newly listed share without its pictures.
  if (status.ok()) status = DrawMissingPictures(ShareFolderOf(state, kShareName), made);
  if (status.ok()) status = ListDemoShare(state, made);
  return status;
}

Status OpenState(const std::string& stateDir, std::vector<std::string>* made) {
  if (stateDir == "/") return Status::Ok();
  Status status = EnterSandbox(stateDir);
  // InitState compares against the entered view, so EnterSandbox has to come first.
  if (status.ok() && !SandboxReadOnly()) status = InitState(stateDir, made);
  return status;
}

std::string TmpDirOf(const std::string& stateDir) {
  return stateDir == "/" ? "/tmp" : stateDir + "/tmp";
}

std::string DefaultWebDir() { return VEXO_WEB_DIR; }
