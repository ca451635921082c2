// Resolving and sending static files. Pages are sent with "Cache-Control:
// no-cache" and an ETag (size and modification time), so a browser asks again
// each time and gets a cheap 304 when nothing changed: a new login image shows
// at once.
#include "http/static_files.h"

#include "front/answer_head.h"
#include "http/reply_head.h"
#include "http/request_target.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Gives "" when realpath fails, as for a missing file; otherwise the path is absolute with its
// links resolved, so Under can compare it by prefix.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

bool Under(const std::string& path, const std::string& root) {
  // An empty root, left by a RealPath that failed, would otherwise be a prefix of every absolute
  // path.
  if (root.empty()) return false;
  // The byte after the prefix must be "/": with root "/srv/www", "/srv/www/a" passes and
  // "/srv/www2/a" does not.
  return path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

bool HasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole segments are compared, so "/a/../b" is caught while "/a..b" passes.
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// `path` with each run of "/" made one. A Location that begins with "//" names
// another host to a browser, while the file system reads "//assets" as "/assets".
std::string SingleSlashes(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  }
  return out;
}

std::string ETagOf(const struct stat& info) {
  char text[96];
  // Size, seconds and nanoseconds in hex: 4096 bytes changed at 1000 s and 5 ns give "1000-3e8.5".
  // The quotes are part of the value, since Serve compares it with the header as it came.
  snprintf(text, sizeof text, "\"%llx-%llx.%lx\"", static_cast<unsigned long long>(info.st_size),
           static_cast<unsigned long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
  return text;
}

}  // namespace

// The roots are resolved once, here. A web root that does not exist at this moment stays empty,
// and Resolve then finds nothing for the life of the object; an empty link root merely admits no
// path.
StaticFiles::StaticFiles(std::string webRoot, std::string linkRoot)
    : webRoot_(RealPath(webRoot)), linkRoot_(RealPath(linkRoot)) {}

bool StaticFiles::Inside(const std::string& realPath) const {
  return Under(realPath, webRoot_) || Under(realPath, linkRoot_);
}

StaticFiles::Found StaticFiles::Resolve(const std::string& urlPath, std::string* target) const {
  // A NUL byte would cut the path short at c_str(), so the file looked up would not be the one the
  // URL names.
  if (webRoot_.empty() || urlPath.empty() || urlPath[0] != '/' ||
      urlPath.find('\0') != std::string::npos || HasDotDot(urlPath)) {
    return Found::kNotFound;
  }
  // Links are followed before Inside is asked, so the test is on where the path really ends, not
  // on how it is spelt.
  std::string real = RealPath(webRoot_ + urlPath);
  struct stat info;
  if (real.empty() || !Inside(real) || stat(real.c_str(), &info) != 0) return Found::kNotFound;
  if (S_ISDIR(info.st_mode)) {
    // Without the final "/", a browser would resolve the page's relative links against the parent
    // folder.
    if (urlPath.back() != '/') {
      *target = SingleSlashes(urlPath) + "/";
      return Found::kRedirect;
    }
    real = RealPath(real + "/index.html");
    // index.html may itself be a link, so it is checked against the roots again; stat also
    // refreshes info, which still described the folder, for the regular-file test below.
    if (real.empty() || !Inside(real) || stat(real.c_str(), &info) != 0) return Found::kNotFound;
  }
  if (!S_ISREG(info.st_mode)) return Found::kNotFound;
  *target = real;
  return Found::kFile;
}

HttpReply StaticFiles::Serve(const HttpRequest& request) const {
  std::string target;
  switch (Resolve(DecodedPath(request), &target)) {
    case Found::kNotFound:
      return HostErrorReply(404, "no such file");
    case Found::kRedirect: {
      HttpReply reply;
      reply.status = 301;
      reply.headers = {{"Location", target}, {"X-Content-Type-Options", "nosniff"}};
      return reply;
    }
    case Found::kFile:
      break;
  }
  // The target is already free of links, so O_NOFOLLOW makes the open fail if its last component
  // has become one since Resolve.
  UniqueFd fd(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info;
  // Type, size and time are taken from the open descriptor, so they describe the file being sent
  // even if the path was replaced after Resolve.
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return HostErrorReply(404, "no such file");
  }
  std::string etag = ETagOf(info);
  std::string modified = HttpDate(info.st_mtim.tv_sec);
  HttpReply reply;
  reply.headers = {{"Cache-Control", "no-cache"},
                   {"ETag", etag},
                   {"Last-Modified", modified},
                   {"X-Content-Type-Options", "nosniff"}};
  const std::string* match = request.Find("If-None-Match");
  // If-None-Match, when present, decides alone, because the tag tells apart two changes within one
  // second and the date does not. Both are compared as exact text; anything else gets the full
  // file.
  if (match != nullptr ? *match == etag : request.Header("If-Modified-Since") == modified) {
    reply.status = 304;
    return reply;
  }
  std::string type = ContentTypeOf(target);
  reply.headers.emplace_back("Content-Type", type);
  // Images here are the module's installed login images, stored as uploaded;
  // the pages and scripts beside them must run and get no such policy.
  if (type.compare(0, 6, "image/") == 0) {
    // The prefix test takes in image/svg+xml too, a format that can carry script.
    reply.headers.emplace_back("Content-Security-Policy", kSandboxPolicy);
  }
  reply.file = std::move(fd);
  reply.fileLength = static_cast<long long>(info.st_size);
  return reply;
}

std::string ContentTypeOf(const std::string& path) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},          {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".bmp", "image/bmp"},
      {".webp", "image/webp"},                {".ico", "image/x-icon"},
      {".woff", "font/woff"},                 {".woff2", "font/woff2"},
  };
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last "/" belongs to a folder name: "/a.b/readme" has no extension and gets
  // the fallback type.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    for (const auto& entry : kTypes) {
      // Letter case is ignored and the whole extension must match, so "LOGO.PNG" is image/png and
      // ".jsx" is not taken for ".js".
      if (strcasecmp(path.c_str() + dot, entry.extension) == 0) return entry.type;
    }
  }
  return "application/octet-stream";
}
