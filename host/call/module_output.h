// Reading an answer that a module wrote itself, CGI style, to its standard output:
// header lines, a blank line, then the body.
#pragma once

#include "call/call_request.h"

// Fills `answer` from the output file `fd` (read from its start): a "Status:"
// line sets the status and reason, every other header line is added to the
// headers in order, and the body is left in the file (bodyInOutput, bodyOffset,
// bodyLength), never read into memory. Lines end in "\r\n" or "\n". Output
// without the blank line that ends the header block, a header block over 64 KiB,
// a line that is not "Name: value" or a bad status line make a 502 host error.
void ParseModuleOutput(int fd, CallAnswer* answer);
