// The host's HTTP layer: `serve`'s server, on cpp-httplib.
//
//   http_server.h       the routes, and the glue between httplib, sign-in and
//                       the worker pool
//   request_target.h    the target's path and query, by the front's decoding
//   http_body.h         a body as httplib hands it to the front's reader
//   http_reply.h        answers in httplib's terms
//   access_log.h        one line per request, without values
//   auth_routes.h       sign-in, sign-out and the signed-in user
//   auth_limiter.h      failed sign-ins slowed, then refused
//   session_store.h     the sessions, in memory
//   concurrency_limit.h the bound on password checks at once
//   static_files.h      the files of the web root
//
// Uses: front, workers, state (the web root, the user store), cpp-httplib,
// libsodium. The only layer that knows the HTTP engine.
#pragma once
