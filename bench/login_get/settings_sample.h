// A settings file as an appliance in use holds it: network, services, storage
// and system keys, with the login page keys spread among them.
#pragma once

#include <string>
#include <utility>
#include <vector>

using SettingsKeys = std::vector<std::pair<std::string, std::string>>;

// The thirteen login page keys and the values the sample gives them.
const SettingsKeys& LoginKeys();

// The whole file: `lines` lines, LoginKeys() among them at even gaps.
std::string SampleSettingsFile(int lines);
