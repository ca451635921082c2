// The host's HTTP layer: `serve`'s server. The routes, the access log, sign-in
// (its routes, the limiter of failed attempts, the sessions, the bound on
// password checks), the request body as the HTTP engine hands it over, answers
// in the engine's terms, and the static files of the web root.
//
// Uses: front and workers (and what they use), cpp-httplib, libsodium.
#pragma once
