// The front ends' rights (access_cases.h) checked through a front end: `serve`
// and `cgi` run the same table through a sender of their own, so both front
// ends are held to the same rights.
#pragma once

#include "access_cases.h"
#include "parse_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct AccessAnswer {
  int status = 0;
  std::string body;
};

// Sends `call` as the front end's client would: reads ("get", "list") with text
// fields only as GET, anything else as POST with the proof that the front end
// asks of changes, and a call with a file as a multipart POST.
using AccessSender = std::function<AccessAnswer(const AccessCall&)>;

namespace access_table {

inline void Check(const AccessSender& send, const AccessCall& call, int refusal, int module) {
  AccessAnswer answer = send(call);
  std::string what = Describe(call) + ": " + std::to_string(answer.status) + " " + answer.body;
  if (refusal != 0) {
    EXPECT_EQ(answer.status, refusal) << what;
    EXPECT_EQ(HostErrorCode(answer.body), refusal) << what;
    return;
  }
  EXPECT_EQ(HostErrorCode(answer.body), 0) << what;
  if (module == 404) {
    EXPECT_EQ(answer.status, 404) << what;
  } else if (module != 0) {
    EXPECT_EQ(answer.status, 200) << what;
    EXPECT_EQ(ParseJson(answer.body)["error"]["code"].asInt(), module) << what;
  }
}

}  // namespace access_table

// Runs every case of ForEachAccessCase through a front end's sender.
inline void CheckAccessTable(const AccessSender& send) {
  ForEachAccessCase([&](const AccessCall& call, int refusal, int module) {
    access_table::Check(send, call, refusal, module);
  });
}
