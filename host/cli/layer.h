// The host's command line: parsing a subcommand's options, every subcommand,
// and `main`, which picks the subcommand.
//
// Uses: every other layer.
#pragma once
