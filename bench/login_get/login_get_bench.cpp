// Time of one `get` of VEXO.Core.Theme.Login, called through the module's table
// in a sandbox whose /etc/vexoinfo.conf is a 600-line settings file, on its own
// and bracketed as one call of the host, beside a reference that reads the same
// file once and finds the eleven keys in memory; and the answer's envelope,
// written by the framework and by JsonCpp's StreamWriter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "call/module_loader.h"
#include "jsoncpp_envelope_settings.h"
#include "qlibc.h"
#include "settings_cache.h"
#include "settings_sample.h"
#include "state/sandbox.h"
#include "webapi.h"

namespace {

constexpr char kSettingsFile[] = "/etc/vexoinfo.conf";
constexpr int kSettingsLines = 600;

APIHandler gLoginGet = nullptr;
double gFileBytes = 0;

void BM_LoginGetThroughTable(benchmark::State& state) {
  VEXO::APIRequest request("admin", "/tmp");
  for (auto _ : state) {
    VEXO::APIResponse response;
    gLoginGet(&request, &response);
    benchmark::DoNotOptimize(response.Data());
  }
  state.counters["file_bytes"] = gFileBytes;
}

// The `get` bracketed as the host brackets a call. The file is unchanged since
// an earlier call read it, as between two changes of the settings: the library
// stats it and answers the eleven reads from the bytes that it kept.
void LoginGetInOneCall(VEXO::APIRequest* request, VEXO::APIResponse* response) {
  QLIBCCallCacheBegin();
  gLoginGet(request, response);
  QLIBCCallCacheEnd();
}

void BM_LoginGetInOneCall(benchmark::State& state) {
  VEXO::APIRequest request("admin", "/tmp");
  for (auto _ : state) {
    VEXO::APIResponse response;
    LoginGetInOneCall(&request, &response);
    benchmark::DoNotOptimize(response.Data());
  }
}

// The `get` in one call and its answer written as the envelope the host sends.
void BM_LoginGetAndEnvelope(benchmark::State& state) {
  VEXO::APIRequest request("admin", "/tmp");
  for (auto _ : state) {
    VEXO::APIResponse response;
    LoginGetInOneCall(&request, &response);
    benchmark::DoNotOptimize(response.EnvelopeJson());
  }
}

Json::Value gLoginAnswer;  // what the `get` answers for the sample file

// The envelope of a `get`'s answer on its own, as the framework writes it.
void BM_EnvelopeOfTheAnswer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VEXO::SuccessEnvelope(gLoginAnswer));
}

// The same envelope from JsonCpp's StreamWriter with a writer and a stream
// kept by the thread, the way the framework used to write it.
void BM_EnvelopeJsonCppReference(benchmark::State& state) {
  const std::unique_ptr<Json::StreamWriter> writer(JsonCppEnvelopeSettings().newStreamWriter());
  std::ostringstream out;
  for (auto _ : state) {
    out.str(std::string());
    out << "{\"success\":true,\"data\":";
    writer->write(gLoginAnswer, &out);
    out << '}';
    benchmark::DoNotOptimize(out.str());
  }
}

// The eleven members as the module builds them; kind 's' text, 'b' switch, 'i' number.
struct Member {
  const char* name;
  const char* key;
  char kind;
};
constexpr Member kMembers[] = {
    {"login_title", "custom_login_title", 's'},
    {"weather_info", "weather_info", 's'},
    {"login_style", "login_style", 's'},
    {"enable_logo_customize", "login_logo_customize", 'b'},
    {"logo_position", "login_logo_position", 's'},
    {"logo_seq", "login_logo_seq", 'i'},
    {"enable_background_customize", "login_background_customize", 'b'},
    {"only_background_color", "login_only_bgcolor", 'b'},
    {"background_position", "login_background_position", 's'},
    {"background_color", "login_background_color", 's'},
    {"background_seq", "login_background_seq", 'i'},
};

// The same answer from one read of the file: the lower bound of reading keys
// one at a time.
void BM_ReadOnceReference(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state) {
    int fd = open(kSettingsFile, O_RDONLY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    bytes.resize(static_cast<size_t>(st.st_size));
    ssize_t got = read(fd, &bytes[0], bytes.size());
    close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);

    Json::Value result(Json::objectValue);
    for (const Member& member : kMembers) {
      char needle[64];
      size_t needleLength = static_cast<size_t>(snprintf(needle, sizeof needle, "\n%s=\"", member.key));
      const char* at = static_cast<const char*>(memmem(bytes.data(), bytes.size(), needle, needleLength));
      if (at == nullptr) continue;
      const char* begin = at + needleLength;
      const char* end = static_cast<const char*>(memchr(begin, '"', bytes.data() + bytes.size() - begin));
      std::string value(begin, end != nullptr ? end : begin);
      if (member.kind == 'b') {
        result[member.name] = strcasecmp(value.c_str(), "yes") == 0;
      } else if (member.kind == 'i') {
        result[member.name] = atoi(value.c_str());
      } else {
        result[member.name] = value;
      }
    }
    VEXO::APIResponse response;
    response.SetSuccess(std::move(result));
    benchmark::DoNotOptimize(response.Data());
  }
}

// Where a `get`'s time goes: one open, read and close of the settings file in
// the sandbox, and the eleven reads of the library on a copy of it outside the
// overlay (the state folder itself), where the appliance's file would be.
void BM_OpenReadCloseOnce(benchmark::State& state) {
  char buffer[64 * 1024];
  for (auto _ : state) {
    int fd = open(kSettingsFile, O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
    close(fd);
  }
}

std::string gPlainCopy;

void BM_ElevenReadsOutsideOverlay(benchmark::State& state) {
  char value[256];
  for (auto _ : state) {
    for (const Member& member : kMembers) {
      benchmark::DoNotOptimize(
          QLIBCFileGetKeyValue(gPlainCopy.c_str(), member.key, value, sizeof value, 0));
    }
  }
}

BENCHMARK(BM_LoginGetThroughTable);
BENCHMARK(BM_LoginGetInOneCall);
BENCHMARK(BM_LoginGetAndEnvelope);
BENCHMARK(BM_EnvelopeOfTheAnswer);
BENCHMARK(BM_EnvelopeJsonCppReference);
BENCHMARK(BM_ReadOnceReference);
BENCHMARK(BM_OpenReadCloseOnce);
BENCHMARK(BM_ElevenReadsOutsideOverlay);

bool Fail(const std::string& message) {
  fprintf(stderr, "login_get_bench: %s\n", message.c_str());
  return false;
}

// Writes the sample file, loads the module and checks that its answer is what
// the file holds, so that a wrong set-up cannot pass for a fast one.
bool Prepare(const std::string& state, ModuleSet* modules) {
  std::string sample = SampleSettingsFile(kSettingsLines);
  gFileBytes = static_cast<double>(sample.size());
  std::ofstream(kSettingsFile, std::ios::binary | std::ios::trunc) << sample;
  gPlainCopy = state + "/plain_copy.conf";
  std::ofstream(gPlainCopy, std::ios::binary | std::ios::trunc) << sample;
  // Bytes of a file that had just changed are read again by the next call.
  std::this_thread::sleep_for(std::chrono::seconds(qlibc::kSettleSeconds + 1));
  Status loaded = modules->LoadFile(VEXO_THEME_MODULE);
  if (!loaded.ok()) return Fail(loaded.message());
  if (modules->Find("VEXO.Core.Theme.Login", 1, "get", &gLoginGet) != ModuleSet::Lookup::kFound) {
    return Fail("no VEXO.Core.Theme.Login get in the module");
  }
  VEXO::APIRequest request("admin", "/tmp");
  VEXO::APIResponse response;
  gLoginGet(&request, &response);
  const Json::Value& data = response.Data();
  if (!response.IsSuccess() || data["login_title"].asString() != LoginKeys()[0].second ||
      data["logo_seq"].asInt() != 17 || data["background_color"].asString() != "#1E2A38" ||
      !data["enable_background_customize"].asBool()) {
    return Fail("unexpected answer " + response.EnvelopeJson());
  }
  gLoginAnswer = data;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string state = "/tmp/login_get_bench_XXXXXX";
  if (mkdtemp(&state[0]) == nullptr) return 1;
  // The sandbox must be made while the process has one thread: first of all.
  Status entered = EnterSandbox(state);
  if (!entered.ok()) {
    Fail(entered.message());
    std::filesystem::remove_all(state);
    return 1;
  }
  ModuleSet modules;
  bool ready = Prepare(state, &modules);
  if (ready) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  LeaveSandbox();
  std::filesystem::remove_all(state);
  return ready ? 0 : 1;
}
