// Trimming white space at both ends of a text in place.
#include <cctype>
#include <cstring>

#include "qlibc.h"

int QLIBCStrTrimSpace(char* str, int flags) {
  if (str == nullptr || flags != 0) return -1;
  size_t length = strlen(str);
  size_t begin = 0;
  while (begin < length && isspace(static_cast<unsigned char>(str[begin]))) ++begin;
  size_t end = length;
  while (end > begin && isspace(static_cast<unsigned char>(str[end - 1]))) --end;
  memmove(str, str + begin, end - begin);
  str[end - begin] = '\0';
  return static_cast<int>(end - begin);
}
