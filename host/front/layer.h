// The host's front layer: what the HTTP server and the CGI front end share, so
// that both read requests and answer them alike.
//
//   form_fields.h       fields as name/value pairs; urlencoded text and URL
//                       paths decoded (the host's only URL decoding)
//   multipart_parser.h  multipart bodies read as they come, files streamed into
//                       upload files
//   request_body.h      a body of any type, pushed in pieces, within a limit
//   upload_files.h      a request's upload files, and why one could not be stored
//   call_fields.h       the call built from the fields
//   access_rules.h      who may call what: the one table of rights
//   call_check.h        the checks before a call runs (CheckCall)
//   answer_head.h       the status, headers and caching of an answer
//
// Uses: call, base. Knows no HTTP engine: every input is text or bytes that the
// front end pushes in, so all of it is tested in process.
#pragma once
