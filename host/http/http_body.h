// What the head of a request to `serve` says of its body, and whether it may be
// read: the checks made before a byte of it is taken.
#pragma once

#include "base/status.h"
#include "http/http_request.h"

#include <cstddef>

// True when the request announces a body: a Content-Length above 0, or a
// Transfer-Encoding. A request with neither has no body.
bool HasBody(const HttpRequest& request);

// Ok when the body may be read into fields and files: refused unread with 413
// when it is announced larger than `limit`, with 400 when its Content-Length is
// not a number. After a refusal the body may still be on its way: the
// connection must end with the answer.
Status BodyRefusal(const HttpRequest& request, size_t limit);

// For a client without a session: Ok when the request's body may be read, else
// the refusal that answers it unread. A body over kAnonymousBodyLimit is 401 on
// /api and under /host/ (signing in is what would help) and 413 elsewhere; a
// body of unknown length (chunked) is 401 there and 411 elsewhere, since its
// size cannot be known before it is stored; a Content-Length that is not a
// number is 400.
Status AnonymousBodyRefusal(const HttpRequest& request);
