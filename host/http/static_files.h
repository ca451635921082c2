// The static files of the web root for `serve`: the login page, the theme page
// and the login images the module links in. GET and HEAD only, no listings.
#pragma once

#include "http/http_reply.h"
#include "http/http_request.h"

#include <string>

class StaticFiles {
 public:
  // `webRoot` is served; a symbolic link in it may lead into `linkRoot` (where
  // the module keeps the installed login images) and nowhere else outside it.
  StaticFiles(std::string webRoot, std::string linkRoot);

  enum class Found { kFile, kRedirect, kNotFound };
  // Maps the decoded URL path to a file: `target` is the file (kFile) or the URL
  // to redirect to (kRedirect: a folder named without its final "/"; the URL is
  // the path with runs of "/" made one, so it never begins with "//"). A folder
  // serves its index.html. Any ".." segment, NUL byte, or a path that resolves
  // outside both roots is kNotFound.
  Found Resolve(const std::string& urlPath, std::string* target) const;

  // Answers `request` with the file, or 404/301/304.
  HttpReply Serve(const HttpRequest& request) const;

 private:
  bool Inside(const std::string& realPath) const;

  std::string webRoot_;
  std::string linkRoot_;
};

// The content type for a file name's extension (pages, scripts, styles, images,
// fonts), or application/octet-stream.
std::string ContentTypeOf(const std::string& path);
