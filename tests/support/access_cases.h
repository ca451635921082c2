// The rights of the front ends as a client meets them: every rule of the access
// table, allowed and refused, for a client without a session, a user ("alice")
// and an administrator ("admin"), each call sent with text fields and then with
// each field sent as a file instead. Plain data, so that tools without a test
// framework (the access harness's seeds) read it too; access_table.h checks a
// front end against it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct AccessField {
  std::string name;
  std::string value;  // for a file, its file name; its contents are a few bytes
  bool file = false;
};

struct AccessCall {
  std::string user;  // "" is a client without a session
  std::string api;
  std::string method;
  std::vector<AccessField> fields;  // besides api, version (1) and method
};

namespace access_table {

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";

// What a row expects: a refusal of the host (401, 403), or 0 when the call
// reaches the module, which then answers with `module`: its error 4000, 404
// (the image get's own "not found"), or 0 when its answer does not matter here.
struct Row {
  const char* user;
  const char* api;
  const char* method;
  std::vector<std::pair<const char*, const char*>> fields;
  int refusal;
  int module;
};

inline const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"",      kLogin, "get",    {},                                         0,   0},
      {"alice", kLogin, "get",    {},                                         0,   0},
      {"",      kLogin, "set",    {{"login_title", "x"}},                     401, 0},
      {"alice", kLogin, "set",    {{"login_title", "x"}},                     403, 0},
      {"admin", kLogin, "set",    {{"login_title", "x"}},                     0,   0},
      // The login page shows the installed images before anyone signs in.
      {"",      kImage, "get",    {{"type", "login_logo"}},                   0,   0},
      {"",      kImage, "get",    {{"type", "LOGIN_Background"}},             0,   0},
      {"",      kImage, "get",    {{"type", "login_logo"}, {"index", "0"}},   401, 0},
      {"",      kImage, "get",    {{"type", "background"}},                   401, 0},
      {"",      kImage, "get",    {},                                         401, 0},
      {"",      kImage, "get",    {{"type", "nonsense"}},                     401, 0},
      // A name given twice counts with its last value, for the rules as for the module.
      {"",      kImage, "get",    {{"type", "login_logo"}, {"type", "background"}}, 401, 0},
      {"",      kImage, "get",    {{"type", "background"}, {"type", "login_logo"}}, 0,   0},
      {"",      kImage, "list",   {{"type", "login_logo"}},                   401, 0},
      {"",      kImage, "list",   {},                                         401, 0},
      {"",      kImage, "upload", {{"type", "login_logo"}},                   401, 0},
      {"",      kImage, "upload", {{"type", "nonsense"}},                     401, 0},
      {"alice", kImage, "get",    {{"type", "login_background"}, {"index", "0"}}, 0, 0},
      {"alice", kImage, "get",    {{"type", "background"}, {"index", "0"}},   0,   0},
      {"alice", kImage, "list",   {{"type", "login_logo"}},                   0,   0},
      {"alice", kImage, "list",   {{"type", "Login_Background"}},             0,   0},
      {"alice", kImage, "list",   {{"type", "background"}},                   0,   0},
      {"alice", kImage, "upload", {{"type", "background"}},                   0,   0},
      {"alice", kImage, "upload", {{"type", "login_logo"}},                   403, 0},
      {"alice", kImage, "upload", {{"type", "login_background"}},             403, 0},
      {"alice", kImage, "upload", {{"type", "LOGIN_LOGO"}},                   403, 0},
      {"alice", kImage, "upload", {{"type", "Login_Background"}},             403, 0},
      {"alice", kImage, "upload", {{"type", "background"}, {"type", "login_logo"}}, 403, 0},
      // What the table cannot place, a signed-in user's call answers from the module.
      {"alice", kImage, "get",    {},                                         0,   404},
      {"alice", kImage, "get",    {{"type", "wallpaper"}, {"index", "0"}},    0,   404},
      {"alice", kImage, "list",   {},                                         0,   4000},
      {"alice", kImage, "list",   {{"type", "wallpaper"}},                    0,   4000},
      {"alice", kImage, "upload", {},                                         0,   4000},
      {"alice", kImage, "upload", {{"type", "login_"}},                       0,   4000},
      {"admin", kImage, "list",   {{"type", "wallpaper"}},                    0,   4000},
      {"admin", kImage, "upload", {{"type", "login_logo"}},                   0,   0},
      {"admin", kImage, "upload", {{"type", "BACKGROUND"}},                   0,   0},
  };
  return rows;
}

inline std::string Describe(const AccessCall& call) {
  std::string text = (call.user.empty() ? "anonymous" : call.user) + " " + call.method;
  for (const auto& field : call.fields) {
    text += " " + field.name + (field.file ? "=@" : "=") + field.value;
  }
  return text;
}

}  // namespace access_table

// Calls `check(call, refusal, module)` for every row with its fields as text,
// then with each of its fields sent as a file (400: a file field is accepted
// only as the upload's "upload_image"), then with an "upload_image" file added
// (the row's answer for an upload, else 400).
inline void ForEachAccessCase(
    const std::function<void(const AccessCall& call, int refusal, int module)>& check) {
  for (const auto& row : access_table::Rows()) {
    AccessCall call{row.user, row.api, row.method, {}};
    for (const auto& field : row.fields) call.fields.push_back({field.first, field.second, false});
    check(call, row.refusal, row.module);
    for (size_t i = 0; i < call.fields.size(); ++i) {
      AccessCall asFile = call;
      asFile.fields[i].file = true;
      check(asFile, 400, 0);
    }
    AccessCall withUpload = call;
    withUpload.fields.push_back({"upload_image", "sun.png", true});
    bool upload = std::string(row.method) == "upload";
    check(withUpload, upload ? row.refusal : 400, 0);
  }
}

