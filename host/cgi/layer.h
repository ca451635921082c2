// The host's CGI layer: answering one request as a CGI/1.1 program, read from
// the environment and standard input and answered on standard output.
//
// Uses: front (and what it uses).
#pragma once
