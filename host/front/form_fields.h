// The fields of a web request as name/value pairs in the order sent, and the
// reading of urlencoded text (a query string or a form body) into them. Both
// front ends read query strings and urlencoded bodies through this one parser.
#pragma once

#include <string>
#include <utility>
#include <vector>

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Appends the fields of `text` ("a=1&b=2") to `fields`, in order. Pairs are
// separated by "&"; empty pairs are skipped. A pair's name ends at its first
// "=" and its value is everything after it, further "=" included; a pair
// without "=" is a name with an empty value. In names and values "+" is a
// space and "%" with two hex digits is that byte; any other "%" stays as it is.
void AddUrlEncodedFields(const std::string& text, FormFields* fields);
