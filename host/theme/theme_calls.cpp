// Each theme host call: its parameters read, the action run, its answer made.
#include "theme/theme_calls.h"

#include "base/number.h"
#include "theme/look.h"
#include "theme/theme_actions.h"
#include "webapi.h"

#include <climits>

// Binds the theme actions to the host call table under one API name. AddThemeCalls registers a
// handler for each method; a handler reads the id where one is needed, runs the action only if
// that went well, and turns the Status and the result into a CallAnswer. Image answers with an
// open file and Export with what was written to the output descriptor, the rest with JSON.
const char* const kThemeHostApi = "VEXO.Host.Theme";

namespace {

// The snapshot id of the request into `id`; Http 404 when it names none.
Status ReadId(const CallRequest& request, int* id) {
  const std::string* text = FindParam(request, "id");
  // The range starts at 1, so an id of 0 is refused here and cannot reach ExportLook, where 0
  // means the installed look. A missing id, text that is no number and a number out of range get
  // the same 404.
  if (text == nullptr || !ReadNumber(*text, 1, INT_MAX, id)) {
    return Status::Http(404, "no such snapshot");
  }
  return Status::Ok();
}

CallAnswer Image(const std::string& stateDir, const CallRequest& request, UniqueFd* download) {
  int id = 0;
  Status status = ReadId(request, &id);
  const std::string* roleName = FindParam(request, "role");
  const LookRole* role = roleName != nullptr ? FindLookRole(*roleName) : nullptr;
  // A bad id is reported ahead of a bad role. Either one leaves the status failed, so a null role
  // is not dereferenced below.
  if (status.ok() && role == nullptr) status = Status::Http(404, "no such image");
  UniqueFd file;
  std::string ext;
  if (status.ok()) status = OpenSnapshotImage(stateDir, id, *role, &file, &ext);
  if (!status.ok()) return HostFailureAnswer(status);
  return HostFileAnswer(std::move(file), VEXO::MimeTypeFromFileName(ext), {}, download);
}

CallAnswer Export(const ThemeContext& context, const CallRequest& request, int outputFd) {
  int id = 0;
  // Only a request without an id exports the installed look; an id that is present but bad is a
  // 404, not a fallback to it. Id 7 gives look-7.tar, none gives look.tar.
  Status status = FindParam(request, "id") != nullptr ? ReadId(request, &id) : Status::Ok();
  if (status.ok()) status = ExportLook(context, id, outputFd);
  if (!status.ok()) return HostFailureAnswer(status);
  std::string name = id != 0 ? "look-" + std::to_string(id) + ".tar" : "look.tar";
  return HostOutputAnswer(outputFd, "application/x-tar",
                          {{"Content-Disposition", "attachment; filename=\"" + name + "\""}});
}

CallAnswer Import(const ThemeContext& context, const CallRequest& request) {
  if (request.files.size() != 1) {
    return HostFailureAnswer(Status::Http(400, "send one archive, as the file of the form"));
  }
  Json::Value result;
  Status status = ImportLook(context, request.files[0].tmpPath, &result);
  return HostDataOrFailure(status, result);
}

}  // namespace

void AddThemeCalls(const std::string& stateDir, const ModuleSet* modules, HostCallTable* table) {
  // The handlers hold copies of stateDir but only the pointer to the modules, so the module set
  // must live as long as the table is used; the user comes from each request.
  auto contextOf = [stateDir, modules](const CallRequest& request) {
    return ThemeContext{stateDir, modules, request.user};
  };
  table->Add(kThemeHostApi, "list", [stateDir](const CallRequest&, int, UniqueFd*) {
    Json::Value list;
    Status status = ListSnapshots(stateDir, &list);
    return HostDataOrFailure(status, list);
  });
  table->Add(kThemeHostApi, "show", [stateDir](const CallRequest& request, int, UniqueFd*) {
    int id = 0;
    Json::Value snapshot;
    Status status = ReadId(request, &id);
    if (status.ok()) status = ShowSnapshot(stateDir, id, &snapshot);
    return HostDataOrFailure(status, snapshot);
  });
  table->Add(kThemeHostApi, "image",
             [stateDir](const CallRequest& request, int, UniqueFd* download) {
               return Image(stateDir, request, download);
             });
  table->Add(kThemeHostApi, "restore", [contextOf](const CallRequest& request, int, UniqueFd*) {
    int id = 0;
    Json::Value result;
    Status status = ReadId(request, &id);
    if (status.ok()) status = RestoreSnapshot(contextOf(request), id, &result);
    return HostDataOrFailure(status, result);
  });
  table->Add(kThemeHostApi, "export",
             [contextOf](const CallRequest& request, int outputFd, UniqueFd*) {
               return Export(contextOf(request), request, outputFd);
             });
  table->Add(kThemeHostApi, "import", [contextOf](const CallRequest& request, int, UniqueFd*) {
    return Import(contextOf(request), request);
  });
}
