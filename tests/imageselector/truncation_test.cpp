// Files cut short: every accepted format is refused when any of its end is
// missing, down to a PNG's IEND chunk, a GIF's trailer and a JPEG's end
// marker, while whole files are accepted even with bytes after their end.
#include "history_test_support.h"

#include "image_selector.h"

using namespace ImageSelectorUtils;

namespace {

struct Source {
  const char* ext;
  int pages;
};

// The sources, each made once: 400x300 of a pattern, frames of that size.
const Source kSources[] = {
    {".jpg", 1}, {".png", 1}, {".gif", 1}, {".gif", 3}, {".webp", 1}, {".webp", 3}, {".bmp", 1},
};

std::string Label(const Source& source) {
  return std::string(source.ext) + (source.pages > 1 ? " animation" : "");
}

}  // namespace

class TruncationTest : public HistoryTest {
 protected:
  std::string Made(const Source& source) {
    const std::string path = scratch + "/made" + std::to_string(source.pages) + source.ext;
    if (!Exists(path)) MakeImage(path, 400, 300, 7, source.pages);
    return ReadFile(path);
  }

  // Adds `bytes` as a wallpaper under `ext`; true when it is stored.
  bool Accepted(const std::string& bytes, const std::string& ext) {
    return AddDesktop("alice", ScratchFile(bytes, ext), ext) != "";
  }
};

TEST_F(TruncationTest, AFileCutAnywhereBeforeItsEndIsRefused) {
  const struct {
    const char* what;
    size_t (*kept)(size_t size);  // how many of the file's bytes are left
  } cuts[] = {
      {"half", [](size_t size) { return size / 2; }},
      {"nine tenths", [](size_t size) { return size * 9 / 10; }},
      {"all but 12 bytes (a PNG's IEND chunk)", [](size_t size) { return size - 12; }},
      {"all but 2 bytes (a JPEG's end marker)", [](size_t size) { return size - 2; }},
      {"all but the last byte (a GIF's trailer)", [](size_t size) { return size - 1; }},
  };
  for (const Source& source : kSources) {
    const std::string whole = Made(source);
    for (const auto& cut : cuts) {
      EXPECT_FALSE(Accepted(whole.substr(0, cut.kept(whole.size())), source.ext))
          << Label(source) << ", " << cut.what;
    }
  }
  EXPECT_EQ(GetDesktopIndexKey("alice"), 0);
  EXPECT_EQ(DesktopExt("alice", 0), "<empty>");
}

TEST_F(TruncationTest, AWholeFileIsAcceptedWithOrWithoutBytesAfterItsEnd) {
  for (const Source& source : kSources) {
    const std::string whole = Made(source);
    EXPECT_TRUE(Accepted(whole, source.ext)) << Label(source);
    EXPECT_TRUE(Accepted(whole + "<html><script>alert(1)</script></html>", source.ext))
        << Label(source) << " with a page after it";
  }
}
