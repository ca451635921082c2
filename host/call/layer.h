// The host's call layer: one API call and its answer. The call as the module
// gets it and the answer as every front end sends it (`CallRequest`,
// `CallAnswer`), the host's own error answers and their JSON envelope, the
// reason phrases of HTTP statuses, loading modules and checking their tables,
// running a call with standard output captured, reading the answer a module
// wrote itself, and writing an answer to a descriptor.
//
// Uses: base, state, the host framework runtime (webapi) and JsonCpp. Knows
// nothing of HTTP requests, sessions or workers.
#pragma once
