// The loop of one worker process of `serve`: one call at a time until the
// server closes the channel.
#pragma once

#include "call/host_calls.h"
#include "call/module_loader.h"

// Serves calls arriving on `channel` with `modules`, and the host calls among
// them with `hostCalls` (none when null: 404); returns when it closes.
// The module's syslog lines go where main's openlog sends them, which the
// worker inherits.
void ServeCalls(int channel, const ModuleSet& modules, const HostCallTable* hostCalls = nullptr);
