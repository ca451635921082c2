// Reading a multipart/form-data body as it comes in, in pieces of any size:
// the one parser of both front ends. Text fields go to the request's fields;
// each file goes into a new upload file as its bytes arrive, so that no upload
// is ever held whole in memory.
//
// The body is delimiter lines ("--" BOUNDARY) between parts, each part header
// lines, a blank line and its content, and "--" BOUNDARY "--" at the end. A
// part needs a "Content-Disposition: form-data" header with a name; one with a
// filename that is not empty is a file, any other a text field. Parameter
// values may be quoted, and a quoted value runs to the next '"' (browsers write
// a '"' of a file name as %22, so no escapes are read): a ";" inside it is part
// of it. Lines end in CRLF. Bytes before the first delimiter and after the last
// are ignored.
#pragma once

#include "front/form_fields.h"
#include "front/upload_files.h"

#include <cstddef>
#include <string>

// The boundary parameter of a multipart/form-data Content-Type (any letter
// case, quoted or not), or "" for another type or none.
std::string MultipartBoundary(const std::string& contentType);

class MultipartParser {
 public:
  // `boundary` as MultipartBoundary gives it, not empty. `fields` and `uploads`
  // must outlive the parser.
  MultipartParser(const std::string& boundary, FormFields* fields, UploadFiles* uploads);

  // Takes the next `size` bytes of the body (`data` may be null when `size` is
  // 0). False once the body is known to be malformed; nothing more need be fed
  // then. A file that cannot be stored is no reason to stop: uploads->failure()
  // says so, and the rest of the body is parsed with no more files stored.
  bool Feed(const char* data, size_t size);

  // True once the final delimiter has come: what was fed is a whole body.
  bool complete() const { return state_ == State::kDone; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kHeaders, kContent, kDone, kMalformed };

  size_t TakeContentInPlace(const char* data, size_t size);
  bool Step();
  bool StartPart(const std::string& head);
  void TakeContent(const char* data, size_t size);

  const std::string delimiter_;  // CRLF "--" boundary
  FormFields* fields_;
  UploadFiles* uploads_;
  State state_ = State::kPreamble;
  bool partIsFile_ = false;
  // What has come and is not parsed yet: never more than a delimiter's length
  // of content, or one part's header lines.
  std::string pending_;
};
