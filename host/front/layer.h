// The host's front layer: what the HTTP server and the CGI front end share, so
// that both read requests and answer them alike. Reading urlencoded text and
// multipart bodies into fields and upload files, building the call from the
// fields, the access rules and the checks made before a call runs
// (`CheckCall`), and the head of an answer.
//
// Uses: call (and what it uses). Knows no HTTP engine: every input is text or
// bytes pushed in by the front end.
#pragma once
