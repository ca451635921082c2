// The soak benchmark's load and watch: several clients call one running `serve`
// for a while, a mix of the login settings' get and set, the image list, get
// and upload, while the resident memory and the open descriptors of the server,
// its spawner and every worker (the spawner's children) are sampled from /proc.
// At the end every client's last change is checked against what the server
// holds. Client 0 is "admin" (sets and login background uploads), the others
// "user1".. (their own wallpapers); all sign in with the password given.
//
//   soak_load --port P --server PID --state DIR --password PW --out DIR
//             [--seconds 180] [--clients 8] [--sample-ms 1000]
//
// Writes DIR/samples.tsv (one line a process a sample) and DIR/totals.tsv (one
// line a sample), prints a Markdown table, and exits 1 when any answer was not
// 200 or a check failed.
#include "parse_json.h"
#include "process_table.h"

#include <httplib.h>
#include <vips/vips8>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  pid_t server = 0;
  std::string state, password, out;
  int seconds = 180;
  int clients = 8;
  int sampleMs = 1000;
};

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";

std::string Target(const char* api, const char* method, const std::string& extra = "") {
  return std::string("/api?api=") + api + "&version=1&method=" + method + extra;
}

struct Picture {
  std::string name;
  std::string bytes;
};

// Pictures of a few sizes and both common types, made once.
std::vector<Picture> MakePictures() {
  std::vector<Picture> pictures;
  for (int i = 0; i < 12; ++i) {
    const int width = 320 + 120 * i, height = 240 + 80 * i;
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage image = vips::VImage::bandjoin({xy[0] % 256, xy[1] % 256, (xy[0] + xy[1] + i * 40) % 256})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const char* ext = i % 2 == 0 ? ".png" : ".jpg";
    void* data = nullptr;
    size_t size = 0;
    image.write_to_buffer(ext, &data, &size);
    pictures.push_back({"picture" + std::to_string(i) + ext, std::string(static_cast<char*>(data), size)});
    g_free(data);
  }
  return pictures;
}

// One signed-in client and what it changed last.
class Client {
 public:
  Client(const Options& options, int index, const std::vector<Picture>& pictures)
      : index_(index), name_(index == 0 ? "admin" : "user" + std::to_string(index)),
        pictures_(pictures), http_("127.0.0.1", options.port), random_(1000 + index) {
    http_.set_keep_alive(true);
    http_.set_read_timeout(60);
    auto result = http_.Post("/auth/login", httplib::Params{{"username", name_}, {"password", options.password}});
    if (!result || result->status != 200) {
      std::fprintf(stderr, "%s cannot sign in\n", name_.c_str());
      std::exit(1);
    }
    std::string cookie = result->get_header_value("Set-Cookie");
    headers_ = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                {"X-CSRF-Token", ParseJson(result->body)["data"]["csrf_token"].asString()}};
  }

  // Calls until `stop`, one call of the mix after another.
  void Run(const std::atomic<bool>& stop, std::atomic<long>* calls) {
    std::uniform_int_distribution<int> pick(0, 99);
    while (!stop) {
      const int roll = pick(random_);
      if (roll < 40) {
        Count("get", http_.Get(Target(kLogin, "get").c_str(), headers_));
      } else if (roll < 55) {
        Count("list", http_.Get(Target(kImage, "list", "&type=" + Kind()).c_str(), headers_));
      } else if (roll < 70) {
        Count("image get", http_.Get(ImageGet().c_str(), headers_));
      } else if (roll < 85 && index_ == 0) {
        Set();
      } else {
        Upload();
      }
      ++*calls;
    }
  }

  // Checks that the server holds this client's last changes; prints what does not.
  bool Check() {
    bool ok = true;
    if (uploads_ > 0) {
      auto list = http_.Get(Target(kImage, "list", "&type=" + Kind()).c_str(), headers_);
      const int entries = list ? static_cast<int>(ParseJson(list->body)["data"]["list"].size()) : -1;
      if (entries != std::min(uploads_, 8)) {
        std::printf("%s: %d history entries after %d uploads\n", name_.c_str(), entries, uploads_);
        ok = false;
      }
      auto newest = http_.Get(ImageGet().c_str(), headers_);
      if (!newest || newest->body != lastUpload_) {
        std::printf("%s: the newest entry is not the last upload\n", name_.c_str());
        ok = false;
      }
    }
    if (!lastTitle_.empty()) {
      auto get = http_.Get(Target(kLogin, "get").c_str(), headers_);
      if (!get || ParseJson(get->body)["data"]["login_title"].asString() != lastTitle_) {
        std::printf("%s: the title is not the last one set\n", name_.c_str());
        ok = false;
      }
    }
    return ok;
  }

  const std::map<std::string, long>& answers() const { return answers_; }
  long failed() const { return failed_; }

 private:
  std::string Kind() const { return index_ == 0 ? "login_background" : "background"; }
  std::string ImageGet() const { return Target(kImage, "get", "&type=" + Kind() + "&index=0"); }

  bool Count(const std::string& what, const httplib::Result& result) {
    ++answers_[what];
    const bool ok = result && result->status == 200 && HostErrorCode(result->body) == 0;
    // An empty history answers its own 404 to the image get.
    if (!ok && !(what == "image get" && uploads_ == 0 && result && result->status == 404)) {
      ++failed_;
      std::fprintf(stderr, "%s %s: %d\n", name_.c_str(), what.c_str(), result ? result->status : -1);
    }
    return ok && (what != "set" && what != "upload" ? true : ParseJson(result->body)["success"].asBool());
  }

  void Set() {
    const std::string title = "soak " + std::to_string(++sets_);
    httplib::Params form = {{"api", kLogin}, {"version", "1"}, {"method", "set"},
                            {"login_title", title}, {"weather_info", "w" + std::to_string(sets_)}};
    if (Count("set", http_.Post("/api", headers_, form))) lastTitle_ = title;
  }

  void Upload() {
    const Picture& picture = pictures_[std::uniform_int_distribution<size_t>(0, pictures_.size() - 1)(random_)];
    httplib::MultipartFormDataItems form = {{"api", kImage, "", ""},    {"version", "1", "", ""},
                                            {"method", "upload", "", ""}, {"type", Kind(), "", ""},
                                            {"upload_image", picture.bytes, picture.name, ""}};
    if (Count("upload", http_.Post("/api", headers_, form))) {
      ++uploads_;
      lastUpload_ = picture.bytes;
    }
  }

  int index_;
  std::string name_;
  const std::vector<Picture>& pictures_;
  httplib::Client http_;
  httplib::Headers headers_;
  std::mt19937 random_;
  std::map<std::string, long> answers_;
  long failed_ = 0;
  int sets_ = 0;
  int uploads_ = 0;
  std::string lastTitle_;
  std::string lastUpload_;
};

struct Totals {
  double seconds = 0;
  long calls = 0;
  long serverKb = 0, spawnerKb = 0, workersKb = 0;
  int workers = 0, serverFds = 0, workersFds = 0;
};

// One sample of every process of the server, written to `samples`.
Totals Sample(const Options& options, double seconds, long calls, std::ofstream& samples) {
  Totals totals{seconds, calls};
  auto note = [&](const char* role, pid_t pid, long kb, int fds) {
    samples << seconds << '\t' << role << '\t' << pid << '\t' << kb << '\t' << fds << '\n';
  };
  totals.serverKb = ResidentKb(options.server);
  totals.serverFds = OpenDescriptors(options.server);
  note("server", options.server, totals.serverKb, totals.serverFds);
  for (pid_t spawner : ChildrenOf(options.server, "spawner")) {
    const long spawnerKb = ResidentKb(spawner);
    totals.spawnerKb += spawnerKb;
    note("spawner", spawner, spawnerKb, OpenDescriptors(spawner));
    for (pid_t worker : ChildrenOf(spawner)) {
      const long kb = ResidentKb(worker);
      const int fds = OpenDescriptors(worker);
      totals.workersKb += kb;
      totals.workersFds += fds;
      ++totals.workers;
      note("worker", worker, kb, fds);
    }
  }
  return totals;
}

bool ReadOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--port") options->port = std::atoi(value.c_str());
    else if (name == "--server") options->server = std::atoi(value.c_str());
    else if (name == "--state") options->state = value;
    else if (name == "--password") options->password = value;
    else if (name == "--out") options->out = value;
    else if (name == "--seconds") options->seconds = std::atoi(value.c_str());
    else if (name == "--clients") options->clients = std::atoi(value.c_str());
    else if (name == "--sample-ms") options->sampleMs = std::atoi(value.c_str());
    else return false;
  }
  return options->port > 0 && options->server > 0 && !options->state.empty() &&
         !options->out.empty() && options->clients > 0;
}

double Mb(long kb) { return kb / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, &options) || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "usage: soak_load --port P --server PID --state DIR --password PW --out DIR"
                         " [--seconds S] [--clients N] [--sample-ms MS]\n");
    return 2;
  }
  const std::vector<Picture> pictures = MakePictures();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < options.clients; ++i) clients.push_back(std::make_unique<Client>(options, i, pictures));

  std::ofstream samples(options.out + "/samples.tsv"), totalsFile(options.out + "/totals.tsv");
  samples << "seconds\trole\tpid\trss_kb\tfds\n";
  totalsFile << "seconds\tcalls\tserver_kb\tspawner_kb\tworkers_kb\tworkers\tserver_fds\tworkers_fds\n";
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> threads;
  for (auto& client : clients) threads.emplace_back([&] { client->Run(stop, &calls); });

  const auto start = Clock::now();
  std::vector<Totals> totals;
  for (int tick = 0;; ++tick) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Totals now = Sample(options, seconds, calls.load(), samples);
    totals.push_back(now);
    totalsFile << now.seconds << '\t' << now.calls << '\t' << now.serverKb << '\t' << now.spawnerKb
               << '\t' << now.workersKb << '\t' << now.workers << '\t' << now.serverFds << '\t'
               << now.workersFds << '\n';
    if (seconds >= options.seconds) break;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(options.sampleMs) * (tick + 1));
  }
  stop = true;
  for (auto& thread : threads) thread.join();

  long failed = 0;
  std::map<std::string, long> answers;
  bool whole = true;
  for (auto& client : clients) {
    failed += client->failed();
    for (const auto& [what, count] : client->answers()) answers[what] += count;
    whole = client->Check() && whole;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(options.state + "/usr/vexo/tmp/uploads", error)) {
    std::printf("left behind: %s\n", entry.path().c_str());
    whole = false;
  }

  const Totals& first = totals.front();
  const Totals& last = totals.back();
  long serverPeak = 0, workersPeak = 0;
  for (const Totals& t : totals) {
    serverPeak = std::max(serverPeak, t.serverKb);
    workersPeak = std::max(workersPeak, t.workersKb);
  }
  std::printf("%ld calls in %.0f s by %d clients:", last.calls, last.seconds, options.clients);
  for (const auto& [what, count] : answers) std::printf(" %s %ld", what.c_str(), count);
  std::printf("; %ld not answered 200; the state %s\n\n", failed, whole ? "checks out" : "does NOT check out");
  std::printf("| | at the start | at the end | peak |\n|---|---:|---:|---:|\n");
  std::printf("| server, resident | %.1f MB | %.1f MB | %.1f MB |\n", Mb(first.serverKb), Mb(last.serverKb), Mb(serverPeak));
  std::printf("| %d workers, resident in all | %.1f MB | %.1f MB | %.1f MB |\n", last.workers,
              Mb(first.workersKb), Mb(last.workersKb), Mb(workersPeak));
  std::printf("| spawner, resident | %.1f MB | %.1f MB | |\n", Mb(first.spawnerKb), Mb(last.spawnerKb));
  std::printf("| server, open descriptors | %d | %d | |\n", first.serverFds, last.serverFds);
  std::printf("| workers, open descriptors in all | %d | %d | |\n", first.workersFds, last.workersFds);
  return failed == 0 && whole ? 0 : 1;
}
