// A module for the host's own tests: each method exercises one way a call can
// end, so that the call runner is tested without the theme module's logic.
#include "api_table.h"
#include "qlibc.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using VEXO::APIRequest;
using VEXO::APIResponse;

// Answers with what the host handed over: named parameters, user, preference dir.
void Echo(APIRequest* request, APIResponse* response) {
  Json::Value data;
  for (const char* name : {"text", "smuggled_tmp", "upload", "upload_tmp"}) {
    data[name] = request->GetParam(name, Json::Value());
  }
  data["user"] = request->GetLoginUserName();
  data["preference_dir"] = request->GetPreferenceDir();
  response->SetSuccess(data);
}

void Refuse(APIRequest*, APIResponse* response) { response->SetError(4001, Json::Value()); }

void Throw(APIRequest*, APIResponse*) { throw std::runtime_error("probe exploded"); }

void Silent(APIRequest*, APIResponse*) {}

// The theme module's 404: a Status header line written with puts.
void NotFound(APIRequest*, APIResponse* response) {
  response->SetEnableOutput(false);
  std::puts("Status: 404 Not Found\r\n\r");
  std::fflush(stdout);
}

// A download of the size given in `bytes`, written straight to fd 1 after a
// header block written through stdio, as a module mixing both would.
void Download(APIRequest* request, APIResponse* response) {
  response->SetEnableOutput(false);
  long size = std::stol(request->GetParam("bytes", "0").asString());
  std::printf("Content-Type: application/octet-stream\r\nContent-Length: %ld\r\n\r\n", size);
  std::fflush(stdout);
  std::string chunk(64 * 1024, 'v');
  for (long done = 0; done < size;) {
    long part = std::min<long>(size - done, static_cast<long>(chunk.size()));
    if (write(STDOUT_FILENO, chunk.data(), static_cast<size_t>(part)) != part) return;
    done += part;
  }
}

// The file `path` sent with APIDownload as the whole answer, as the image `get`
// sends an image, after `before` written through stdio when given.
void SendFile(APIRequest* request, APIResponse* response) {
  response->SetEnableOutput(false);
  std::fputs(request->GetParam("before", "").asString().c_str(), stdout);
  VEXO::APIDownload download;
  if (download.Output(request->GetParam("path", "").asString()) != 0) {
    std::fputs("Status: 404 Not Found\r\n\r\n", stdout);
  }
}

// The key `key` of the settings file `file` read, the file then rewritten with
// `value` behind the settings library's back, and the key read again: both
// reads answered.
void ReadAcrossAChange(APIRequest* request, APIResponse* response) {
  std::string file = request->GetParam("file", "").asString();
  std::string key = request->GetParam("key", "").asString();
  auto read = [&] {
    char value[256] = "";
    return QLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, sizeof value, 0) == 1
               ? std::string(value) : std::string("<absent>");
  };
  Json::Value data;
  data["first"] = read();
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out != nullptr) {
    std::fprintf(out, "%s=\"%s\"\n", key.c_str(), request->GetParam("value", "").asCString());
    std::fclose(out);
  }
  data["second"] = read();
  response->SetSuccess(data);
}

// Output switched off, then a header block that never ends.
void Unfinished(APIRequest*, APIResponse* response) {
  response->SetEnableOutput(false);
  std::printf("Content-Type: text/plain\r\n");
}

}  // namespace

extern "C" {

const APITableEntry kProbeTable[] = {
    // apiName      version  methodName    handler
    {"Test.Probe",  1,       "echo",       Echo},
    {"Test.Probe",  1,       "refuse",     Refuse},
    {"Test.Probe",  1,       "throw",      Throw},
    {"Test.Probe",  1,       "silent",     Silent},
    {"Test.Probe",  1,       "not_found",  NotFound},
    {"Test.Probe",  1,       "download",   Download},
    {"Test.Probe",  1,       "send_file",  SendFile},
    {"Test.Probe",  1,       "read_twice", ReadAcrossAChange},
    {"Test.Probe",  1,       "unfinished", Unfinished},
    {"Test.Probe",  2,       "echo",       Echo},
    {nullptr,       0,       nullptr,      nullptr},
};

const APITableEntry* GetAPITable() { return kProbeTable; }
}
