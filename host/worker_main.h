// The loop of one worker process of `serve`: one call at a time until the
// server closes the channel.
#pragma once

#include "module_loader.h"

#include <string>

// Serves calls arriving on `channel` with `modules`; returns when it closes.
// The module's syslog lines are copied to standard error under `logIdent`.
void ServeCalls(int channel, const ModuleSet& modules, const std::string& logIdent);
