// Login titles sent with an unencoded "=", as `curl -d` or a URL typed by hand
// send them, for the tests of both front ends: a value is all that follows its
// field's first "=", in the query string as in an urlencoded body.
#pragma once

struct RawValueCase {
  const char* query;  // after api, version and method of the login set
  const char* body;   // urlencoded
  const char* title;  // what the login get then answers
};

inline constexpr RawValueCase kRawValueCases[] = {
    {"&login_title=a=b", "", "a=b"},
    {"", "login_title=c==d", "c==d"},
    {"", "login_title=%3Dx=y", "=x=y"},
    {"&login_title=q", "login_title=r=s", "r=s"},  // the body's comes last
};
