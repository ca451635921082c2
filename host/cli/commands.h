// The subcommands of vexo-webapi, each a function of its words and options (what
// follows the subcommand's name) that returns the exit status. Each lives in its
// own command_NAME.cpp; main.cpp lists them. New subcommands declare their
// function here, one line each, and add a row to the table in main.cpp.
#pragma once

#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

int CommandInit(const CommandArgs& args);
int CommandCall(const CommandArgs& args);
int CommandUser(const CommandArgs& args);
int CommandShare(const CommandArgs& args);
int CommandServe(const CommandArgs& args);
int CommandCgi(const CommandArgs& args);
int CommandSpawner(const CommandArgs& args);
int CommandTheme(const CommandArgs& args);
