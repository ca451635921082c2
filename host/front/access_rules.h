// Who may call which API method through the HTTP and CGI front ends. The one
// table of rights lives in access_rules.cpp and is checked before any call runs.
#pragma once

#include "call/call_request.h"

#include <cstddef>
#include <string>

// The client of a request as the front end knows it.
struct Caller {
  bool signedIn = false;
  bool admin = false;
};

enum class Access {
  kAllowed,
  kNotSignedIn,  // 401: signing in might help
  kForbidden,    // 403: signed in, and still not allowed
};

// Decides by the API, the method and, for the image API, the image kind (`type`,
// any letter case) and whether an `index` is given. The version plays no part.
// A signed-in caller may call an image method with no `type` or one that is
// none of the three kinds: the module answers it with its own error and reads
// nothing. A client without a session gets kNotSignedIn for it.
Access CheckAccess(const CallRequest& request, const Caller& caller);

// True for the methods that change state ("set", "upload"): a front end runs
// them only for POST requests that prove they come from our own pages.
bool ChangesState(const CallRequest& request);

// The name passed to the module for a client that is not signed in. Calls open to
// anonymous clients never touch a user's own files, so it names nobody's data.
extern const char* const kAnonymousUser;

// The largest request body that a client without a session may send, whatever
// the body limit of signed-in users: the calls open to it and the sign-in form
// take a few short fields, and a larger body is refused before it is stored.
constexpr size_t kAnonymousBodyLimit = 64 * 1024;
