// The front ends' multipart reading, from the body to what the module sees. An
// input is a Content-Type line, a line of piece sizes (decimal numbers; the body
// is cut into pieces of these sizes, used in turn) and the body's bytes.
// - The result does not depend on how the body is cut: fed whole to the
//   parser, a byte at a time, and in the input's pieces through RequestBody,
//   the same fields, files (field, name, bytes), completeness and verdict.
// - No field name, value or file holds the delimiter.
// - Once BuildCallRequest has taken the fields: no parameter is named "..._tmp"
//   or like a file's field, every file is in its method's upload field, and the
//   module (ModuleRequestOf) sees a file's field and "_tmp" parameter only as
//   the host's own: the file's name and the path of its copy.
// - Every upload file is gone once its owner is.
#include "call/call_runner.h"
#include "front/call_fields.h"
#include "front/multipart_parser.h"
#include "front/request_body.h"
#include "fuzz_harness.h"
#include "fuzz_input.h"
#include "fuzz_scratch.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string gUploadDir;

struct File {
  std::string field;
  std::string fileName;
  std::string bytes;
  bool operator==(const File& other) const {
    return field == other.field && fileName == other.fileName && bytes == other.bytes;
  }
};

// What one reading of the body gave.
struct Reading {
  FormFields fields;
  std::vector<File> files;
  bool refused = false;   // the parser said stop, or the body reader refused it
  bool complete = false;  // the final delimiter came
  bool operator==(const Reading& other) const {
    return fields == other.fields && files == other.files && refused == other.refused &&
           complete == other.complete;
  }
};

// Reads the uploads' bytes into `reading` while they still exist.
void TakeFiles(const UploadFiles& uploads, Reading* reading) {
  for (const CallRequest::File& file : uploads.files()) {
    reading->files.push_back({file.field, file.fileName, ReadFileBytes(file.tmpPath)});
  }
}

Reading ParseInPieces(const std::string& boundary, const std::string& body, size_t piece) {
  Reading reading;
  UploadFiles uploads(gUploadDir);
  MultipartParser parser(boundary, &reading.fields, &uploads);
  for (size_t at = 0; at < body.size() && !reading.refused; at += piece) {
    reading.refused = !parser.Feed(body.data() + at, std::min(piece, body.size() - at));
  }
  reading.complete = parser.complete();
  TakeFiles(uploads, &reading);
  return reading;
}

// The sizes of the line, each at most the body's length; {1} when none of them
// is more than 0.
std::vector<size_t> PieceSizes(const std::string& line, size_t most) {
  std::vector<size_t> sizes;
  for (size_t at = line.find_first_of("0123456789"); at != std::string::npos;
       at = line.find_first_of("0123456789", at)) {
    size_t end = std::min(line.find_first_not_of("0123456789", at), line.size());
    size_t size = 0;
    for (size_t i = at; i < end && size <= most; ++i) size = size * 10 + (line[i] - '0');
    sizes.push_back(std::min(size, most));
    at = end;
  }
  if (std::all_of(sizes.begin(), sizes.end(), [](size_t size) { return size == 0; })) {
    sizes.push_back(1);
  }
  return sizes;
}

// The body through RequestBody in the input's pieces (an empty piece among
// them), as a front end pushes what it reads.
Reading ReadInCuts(const std::string& contentType, const std::string& body,
                   const std::vector<size_t>& sizes, Status* finished) {
  Reading reading;
  UploadFiles uploads(gUploadDir);
  RequestBody reader(contentType, body.size() + 1, &reading.fields, &uploads);
  size_t at = 0;
  for (size_t turn = 0; at < body.size() && !reading.refused; ++turn) {
    size_t piece = std::min(sizes[turn % sizes.size()], body.size() - at);
    reading.refused = !reader.Take(body.data() + at, piece);
    at += piece;
  }
  *finished = reader.Finish(at == body.size());
  TakeFiles(uploads, &reading);
  return reading;
}

void CheckNoDelimiter(const Reading& reading, const std::string& delimiter) {
  for (const auto& field : reading.fields) {
    FUZZ_CHECK(field.first.find(delimiter) == std::string::npos &&
                   field.second.find(delimiter) == std::string::npos,
               "the field [%s] holds the delimiter", field.first.c_str());
  }
  for (const File& file : reading.files) {
    FUZZ_CHECK(file.bytes.find(delimiter) == std::string::npos &&
                   file.fileName.find(delimiter) == std::string::npos,
               "the file of [%s] holds the delimiter", file.field.c_str());
  }
}

bool EndsWithTmp(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, "_tmp") == 0;
}

// The call built from a whole body's fields and files, and what the module sees.
void CheckCallBuilt(const std::string& boundary, const std::string& body) {
  FormFields fields;
  UploadFiles uploads(gUploadDir);
  MultipartParser parser(boundary, &fields, &uploads);
  if (!parser.Feed(body.data(), body.size()) || !parser.complete()) return;
  CallRequest call;
  Status built = BuildCallRequest(fields, uploads.files(), &call);
  if (!built.ok()) {
    FUZZ_CHECK(built.httpStatus() == 400, "a call refused with %d", built.httpStatus());
    return;
  }
  const char* uploadField = UploadFieldOf(call.api, call.method);
  for (const auto& param : call.params) {
    FUZZ_CHECK(!EndsWithTmp(param.first), "the parameter [%s] reaches the module",
               param.first.c_str());
    for (const CallRequest::File& file : call.files) {
      FUZZ_CHECK(param.first != file.field, "a text field named like the file [%s]",
                 file.field.c_str());
    }
  }
  for (const CallRequest::File& file : call.files) {
    FUZZ_CHECK(uploadField != nullptr && file.field == uploadField,
               "a file in the field [%s] of %s", file.field.c_str(), call.method.c_str());
  }
  call.user = "alice";
  VEXO::APIRequest seen = ModuleRequestOf(call);
  // Every name the client sent, with and without "_tmp", and the upload's own.
  std::vector<std::string> names = {"upload_image", "upload_image_tmp"};
  for (const auto& field : fields) {
    names.push_back(field.first);
    names.push_back(field.first + "_tmp");
  }
  for (const std::string& name : names) {
    const CallRequest::File* file = nullptr;
    for (const CallRequest::File& candidate : call.files) {
      if (candidate.field == name || candidate.field + "_tmp" == name) file = &candidate;
    }
    Json::Value value = seen.GetParam(name, Json::Value());
    if (file != nullptr) {
      const std::string& expected = file->field == name ? file->fileName : file->tmpPath;
      FUZZ_CHECK(value == Json::Value(expected), "the module reads [%s] as [%s]", name.c_str(),
                 value.toStyledString().c_str());
    } else if (EndsWithTmp(name)) {
      FUZZ_CHECK(value.isNull(), "the module reads [%s], which the client named",
                 name.c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gUploadDir = MakeFuzzScratch("vexo-fuzz-multipart-");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  const std::string contentType = TakeLine(&text);
  const std::string cuts = TakeLine(&text);
  const std::string& body = text;
  const std::string boundary = MultipartBoundary(contentType);
  if (boundary.empty()) return 0;

  const Reading whole = ParseInPieces(boundary, body, std::max<size_t>(body.size(), 1));
  const Reading bytes = ParseInPieces(boundary, body, 1);
  FUZZ_CHECK(bytes == whole, "a byte at a time differs from the whole body");
  Status finished = Status::Ok();
  const Reading cut = ReadInCuts(contentType, body, PieceSizes(cuts, body.size()), &finished);
  FUZZ_CHECK(cut.fields == whole.fields && cut.files == whole.files,
             "pieces of [%s] differ from the whole body", cuts.c_str());
  // RequestBody refuses what did not come to its end; no bytes are no body.
  FUZZ_CHECK(finished.ok() == (body.empty() || whole.complete) &&
                 (finished.ok() || finished.httpStatus() == 400),
             "the body reader says %d (%s); the whole body %s", finished.httpStatus(),
             finished.message().c_str(), whole.complete ? "is complete" : "is not complete");
  CheckNoDelimiter(whole, "\r\n--" + boundary);
  CheckCallBuilt(boundary, body);
  FUZZ_CHECK(FilesIn(gUploadDir) == 0, "upload files left behind");
  return 0;
}
