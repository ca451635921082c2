// A request to `serve` as the routes see it, whatever the HTTP engine: its
// method, its target as sent, the client's address and its header lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
  std::string method;
  std::string target;   // path and query, as sent
  std::string address;  // the client's IP address
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent

  // The value of the first header line `name` (any letter case), or null.
  const std::string* Find(const std::string& name) const;
  // The same, "" for none.
  std::string Header(const std::string& name) const;
  bool Has(const std::string& name) const { return Find(name) != nullptr; }
  // The values of every header line `name`, in order.
  std::vector<std::string> All(const std::string& name) const;
};
