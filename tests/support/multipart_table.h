// Multipart bodies as clients write them, for both front ends: `serve` and
// `cgi` send each body as a signed-in user's image upload to the test module's
// echo (tests/http/fault_module.cpp) and must read the same fields and file
// from it, or refuse it alike.
#pragma once

#include "parse_json.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

namespace multipart_table {

constexpr const char* kBoundary = "table-Boundary_42";
constexpr const char* kContentType = "multipart/form-data; boundary=table-Boundary_42";

// Bytes of a file that hold what could be mistaken for a delimiter.
inline std::string FileBytes() { return std::string("\x01\r\n--table-Boundary_4x\r\n--\0end", 31); }

// One part: its header lines (without their line break) and its content.
inline std::string Part(const std::string& headers, const std::string& content) {
  return std::string("--") + kBoundary + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
}
inline std::string Field(const std::string& disposition, const std::string& content) {
  return Part("Content-Disposition: " + disposition, content);
}
inline std::string End() { return std::string("--") + kBoundary + "--\r\n"; }

struct Row {
  const char* what;
  std::string body;
  // The echo's answer: the fields type, note, empty and other (null when not
  // sent) and the file's name and bytes; an empty object for a body refused
  // with 400.
  Json::Value fields;
};

inline Json::Value Echo(const char* note, const char* fileName, const std::string& bytes,
                        bool empty = false, const char* other = nullptr) {
  Json::Value echo(Json::objectValue);
  echo["type"] = "background";
  echo["note"] = note != nullptr ? Json::Value(note) : Json::Value();
  echo["empty"] = empty ? Json::Value("") : Json::Value();
  echo["other"] = other != nullptr ? Json::Value(other) : Json::Value();
  echo["file_name"] = fileName != nullptr ? Json::Value(fileName) : Json::Value();
  if (fileName != nullptr) echo["file_bytes"] = bytes;
  return echo;
}

inline std::vector<Row> Rows() {
  const std::string type = Field("form-data; name=\"type\"", "background");
  const std::string file =
      Part("Content-Disposition: form-data; name=\"upload_image\"; filename=\"sun.png\"\r\n"
           "Content-Type: image/png",
           FileBytes());
  const Json::Value refused(Json::objectValue);
  return {
      {"fields and a file", type + Field("form-data; name=\"note\"", "a=b&c") + file + End(),
       Echo("a=b&c", "sun.png", FileBytes())},
      {"a quoted file name holding \";\"",
       type + Part("Content-Disposition: form-data; name=\"upload_image\"; filename=\"a;b.png\"",
                   "x") + End(),
       Echo(nullptr, "a;b.png", "x")},
      {"quoted parameters holding \";\" and \"=\"",
       type + Field("form-data; name=\"note\"; charset=\"x;y=z\"", "n") + End(),
       Echo("n", nullptr, "")},
      {"unquoted names, any letter case",
       type + Part("CONTENT-DISPOSITION: Form-Data; NAME=note", "n") + End(),
       Echo("n", nullptr, "")},
      {"an empty field and an empty file name (a text field)",
       type + Field("form-data; name=\"empty\"", "") +
           Field("form-data; name=\"other\"; filename=\"\"", "o") + End(),
       Echo(nullptr, nullptr, "", true, "o")},
      {"a preamble and an epilogue",
       "preamble\r\n" + type + Field("form-data; name=\"note\"", "n") + End() + "epilogue",
       Echo("n", nullptr, "")},
      {"a field's value on several lines",
       type + Field("form-data; name=\"note\"", "one\r\ntwo\r\n") + End(),
       Echo("one\r\ntwo\r\n", nullptr, "")},
      {"no final delimiter", type + Field("form-data; name=\"note\"", "n"), refused},
      {"junk after a delimiter", type + "--" + kBoundary + "junk\r\n" + End(), refused},
      {"a part without a name", type + Field("form-data; filename=\"a.png\"", "x") + End(),
       refused},
      {"a part that is not form-data", type + Field("attachment; name=\"note\"", "n") + End(),
       refused},
      {"a part without its blank line",
       type + "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\nn\r\n" +
           End(),
       refused},
  };
}

// What a front end answered: its status and body.
struct Answer {
  int status = 0;
  std::string body;
};

// Sends `body` (kContentType) as the front end's client would.
using Sender = std::function<Answer(const std::string& body)>;

}  // namespace multipart_table

// Runs every row through `send`: the echo's fields for a body that is read,
// 400 for one that is refused.
inline void CheckMultipartTable(const multipart_table::Sender& send) {
  for (const auto& row : multipart_table::Rows()) {
    multipart_table::Answer answer = send(row.body);
    if (row.fields.empty()) {
      EXPECT_EQ(answer.status, 400) << row.what << ": " << answer.body;
      EXPECT_EQ(HostErrorCode(answer.body), 400) << row.what << ": " << answer.body;
      continue;
    }
    ASSERT_EQ(answer.status, 200) << row.what << ": " << answer.body;
    EXPECT_EQ(ParseJson(answer.body)["data"], row.fields) << row.what << ": " << answer.body;
  }
}
