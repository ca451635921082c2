// The host's HTTP layer: `serve`'s server, on Boost.Beast and Asio.
//
//   http_server.h      the server: its threads, their start and their stop
//   server_loop.h      one HTTP thread: its connections and its workers
//   http_connection.h  one client connection: requests read, replies sent
//   reply_head.h       an answer's status line and header lines
//   server_settings.h  the server's settings
//   routes.h           what each request is answered with, engine aside
//   host_routes.h      the routes under /host/, each a host call run by a worker
//   http_request.h     a request as the routes see it
//   http_reply.h       the answers, engine aside
//   http_body.h        what a request's head says of its body
//   request_target.h   the target's path and query, by the front's decoding
//   access_log.h       one line per request, without values
//   auth_routes.h      sign-in, sign-out and the signed-in user
//   auth_limiter.h     failed sign-ins slowed, then refused
//   password_checks.h  the password checks, a bounded number at once
//   session_store.h    the sessions, in memory
//   static_files.h     the files of the web root
//
// Uses: front, workers, theme and shares (the names of their host calls), state (the web
// root, the user store), Boost.Beast and Asio, libsodium. The only layer that knows the HTTP
// engine, and only server_loop, http_connection and reply_head do.
#pragma once
