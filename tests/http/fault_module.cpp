// A module for the worker tests only. It stands in for the theme module's
// login `get` (which anyone may call) and misbehaves on request: the parameter
// `fault` is "crash" (abort), "sleep" (for `seconds`), "print" (write `text` to
// standard output as the call's own answer, with no envelope), "chatter" (write
// `text` there and answer an envelope all the same), "big" (a download of `bytes`
// bytes, byte i being i % 251), "setkey" (set `key` to `value` in the settings
// file, as the login `set` does, 4001 when that fails), or absent (answer the
// worker's pid, so tests can tell workers apart). It also stands in for the
// image `upload`, answering the fields it got (kEchoedFields, each null when
// absent) and the uploaded file's name and bytes, so that tests can see what a
// front end made of a request.
#include "api_table.h"
#include "qlibc.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void FaultyGet(VEXO::APIRequest* request, VEXO::APIResponse* response) {
  std::string fault = request->GetParam("fault", Json::Value("")).asString();
  if (fault == "crash") {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // a crash on purpose leaves no core file
    abort();
  }
  if (fault == "print" || fault == "chatter") {
    std::string text = request->GetParam("text", Json::Value("")).asString();
    fwrite(text.data(), 1, text.size(), stdout);
    if (fault == "print") {
      response->SetEnableOutput(false);
      return;
    }
  }
  if (fault == "big") {
    long bytes = atol(request->GetParam("bytes", Json::Value("0")).asCString());
    fputs("Content-Type: application/octet-stream\r\n\r\n", stdout);
    for (long i = 0; i < bytes; ++i) fputc(static_cast<char>(i % 251), stdout);
    response->SetEnableOutput(false);
    return;
  }
  if (fault == "setkey") {
    std::string key = request->GetParam("key", Json::Value("")).asString();
    std::string value = request->GetParam("value", Json::Value("")).asString();
    if (QLIBCINFOSetKeyValue(key.c_str(), value.c_str()) != 0) {
      response->SetError(4001, Json::Value());
      return;
    }
  }
  if (fault == "sleep") {
    sleep(static_cast<unsigned>(atoi(request->GetParam("seconds", Json::Value("1")).asCString())));
  }
  Json::Value data;
  data["pid"] = static_cast<int>(getpid());
  response->SetSuccess(data);
}

// The fields the echo answers: those the request tables of the tests send.
const char* const kEchoedFields[] = {"type", "note", "empty", "other"};

void EchoUpload(VEXO::APIRequest* request, VEXO::APIResponse* response) {
  Json::Value data(Json::objectValue);
  for (const char* name : kEchoedFields) data[name] = request->GetParam(name, Json::Value());
  data["file_name"] = request->GetParam("upload_image", Json::Value());
  Json::Value tmp = request->GetParam("upload_image_tmp", Json::Value());
  if (tmp.isString()) {
    std::ifstream in(tmp.asString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    data["file_bytes"] = bytes.str();
  }
  response->SetSuccess(data);
}

}  // namespace

const APITableEntry gTable[] = {
    {"VEXO.Core.Theme.Login", 1, "get", FaultyGet},
    {"VEXO.Core.Theme.Image", 1, "upload", EchoUpload},
    {nullptr, 0, nullptr, nullptr},
};
const APITableEntry* GetAPITable() { return gTable; }
