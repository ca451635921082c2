// The host's command line: `main`, which picks the subcommand (commands.h),
// each subcommand in its command_NAME.cpp, and the parsing of their options
// (command_line.h).
//
// Uses: every other layer.
#pragma once
