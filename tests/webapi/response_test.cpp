// The answer a call records and the envelope text the host sends for it.
#include <gtest/gtest.h>

#include <memory>

#include "webapi.h"

namespace VEXO {
namespace {

// The tests record answers with SetSuccess or SetError and then check either the exact text from
// EnvelopeJson or the state the host can query. Exact comparison pins the order of keys and the
// lack of spaces. Where the escaping itself may vary, Parse reads the envelope back so that the
// value can be compared instead. The answer recorded last decides the outcome.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  // newCharReader hands over a raw pointer that the caller must delete, hence the unique_ptr.
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // ASSERT_TRUE would not compile here, since gtest's fatal checks need a function returning void.
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

TEST(ResponseTest, EnvelopeText) {
  struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*answer)(APIResponse*);
    const char* envelope;
  } cases[] = {
      {"null success", [](APIResponse* r) { r->SetSuccess(Json::Value()); },
       R"({"success":true,"data":null})"},
      {"empty object", [](APIResponse* r) { r->SetSuccess(Json::Value(Json::objectValue)); },
       R"({"success":true,"data":{}})"},
      {"object",
       [](APIResponse* r) {
         // The keys go in as b, a and come out as a, b, since a Json::Value object keeps its
         // members sorted by name.
         Json::Value object;
         object["b"] = 1;
         object["a"] = "x";
         r->SetSuccess(object);
       },
       R"({"success":true,"data":{"a":"x","b":1}})"},
      {"array",
       [](APIResponse* r) {
         Json::Value list(Json::arrayValue);
         list.append(true);
         list.append(Json::Value());
         r->SetSuccess(list);
       },
       R"({"success":true,"data":[true,null]})"},
      {"utf-8 kept", [](APIResponse* r) { r->SetSuccess(Json::Value("caf\xc3\xa9")); },
       "{\"success\":true,\"data\":\"caf\xc3\xa9\"}"},
      {"error", [](APIResponse* r) { r->SetError(4000, Json::Value()); },
       R"({"success":false,"error":{"code":4000}})"},
      {"error then success",
       [](APIResponse* r) {
         // The later call must replace the earlier outcome whole: no "error" member may remain
         // beside the data.
         r->SetError(4001, Json::Value());
         r->SetSuccess(Json::Value(7));
       },
       R"({"success":true,"data":7})"},
      {"success then error",
       [](APIResponse* r) {
         r->SetSuccess(Json::Value(7));
         r->SetError(4003, Json::Value());
       },
       R"({"success":false,"error":{"code":4003}})"},
  };
  for (const auto& c : cases) {
    APIResponse response;
    EXPECT_FALSE(response.IsAnswered()) << c.name;
    c.answer(&response);
    EXPECT_TRUE(response.IsAnswered()) << c.name;
    EXPECT_EQ(response.EnvelopeJson(), c.envelope) << c.name;
  }
}

TEST(ResponseTest, HostileTextStaysOneValidLine) {
  // The space after \x01 ends the hex escape.
  std::string hostile = "line\nbreak \"quoted\" back\\slash \x01 </script>";
  APIResponse response;
  response.SetSuccess(Json::Value(hostile));
  std::string envelope = response.EnvelopeJson();
  // The newline must appear in its escaped form, as a raw one would split the envelope over two
  // lines.
  EXPECT_EQ(envelope.find('\n'), std::string::npos) << envelope;
  Json::Value parsed = Parse(envelope);
  EXPECT_TRUE(parsed["success"].asBool());
  EXPECT_EQ(parsed["data"].asString(), hostile);
}

TEST(ResponseTest, RecordsOutcomeForTheHost) {
  APIResponse response;
  EXPECT_TRUE(response.IsOutputEnabled());
  // The output switch is apart from the answer and can be set before there is one.
  response.SetEnableOutput(false);
  EXPECT_FALSE(response.IsOutputEnabled());
  response.SetError(4002, Json::Value());
  EXPECT_FALSE(response.IsSuccess());
  EXPECT_EQ(response.ErrorCode(), 4002);
  EXPECT_TRUE(response.Data().isNull());
  response.SetSuccess(Json::Value("ok"));
  EXPECT_TRUE(response.IsSuccess());
  EXPECT_EQ(response.Data(), Json::Value("ok"));
}

}  // namespace
}  // namespace VEXO
