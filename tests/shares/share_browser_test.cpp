// The share browser: folders and images of the shares a user may read, never
// anything that leaves a share, the same answer for every path it refuses,
// bounded listings, and thumbnails made with the checks of an upload.
#include "fd_io.h"
#include "image_bytes.h"
#include "image_selector.h"
#include "module_fixture.h"
#include "shares/share_browser.h"
#include "shares/share_path.h"
#include "state/share_store.h"
#include "state/state.h"
#include "velmar_file_share.h"

#include <sys/stat.h>
#include <vips/vips8>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds three shares full of good, odd and misleading entries in a fresh state. The helpers below
// turn an answer or a refusal into a short string, so that the tests can compare whole tables of
// paths with what each should give.
class ShareBrowserTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_TRUE(AddShare(state, "Docs", {}).ok());
    ASSERT_TRUE(AddShare(state, "Other", {}).ok());
    // Only alice is named as a reader here. The tests rely on the administrator being refused this
    // share like anyone else who is not named.
    ASSERT_TRUE(AddShare(state, "Private", {"alice"}).ok());
    docs = ShareFolderOf(state, "Docs");
    fs::create_directories(docs + "/sub");
    // The sizes matter to the thumbnail test: this image is larger than a thumbnail and has to
    // shrink, while the 40 x 30 one below is smaller and has to keep its size.
    MakeImage(docs + "/sea.jpg", 800, 600, 1);
    MakeImage(docs + "/Sunset.PNG", 40, 30, 2);
    MakeImage(docs + "/noext.jpg", 16, 16, 3);
    fs::rename(docs + "/noext.jpg", docs + "/noext");  // no ".": the module takes it as a JPEG
    MakeImage(docs + "/sub/deep.png", 16, 16, 4);
    MakeImage(docs + "/.hidden.jpg", 16, 16, 5);
    MakeImage(ShareFolderOf(state, "Other") + "/x.png", 16, 16, 6);
    MakeImage(ShareFolderOf(state, "Private") + "/p.png", 16, 16, 7);
    MakeImage(scratch + "/outside.png", 16, 16, 8);
    fs::create_directories(scratch + "/outside-dir");
    WriteFile(docs + "/notes.txt", "notes\n");
    // Listings go by the name, so this file is offered as an image; only decoding it for a
    // thumbnail shows that it is none.
    WriteFile(docs + "/fake.jpg", "a page of text, not a picture\n");
    // Opening a pipe for reading normally waits for a writer, so code that opened this one like a
    // regular file would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((docs + "/pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink("sub/deep.png", docs + "/in.png");
    fs::create_symlink("sub", docs + "/insub");
    fs::create_symlink(scratch + "/outside.png", docs + "/out.png");
    fs::create_symlink(scratch + "/outside-dir", docs + "/outdir");
    // The administrator may read Other as well, yet this link is refused: what counts is that it
    // leaves Docs, not whether its target is readable.
    fs::create_symlink("../Other/x.png", docs + "/twin.png");
    fs::create_symlink("missing.png", docs + "/dangling.png");
    // The literal is split because a hex escape takes every hex digit that follows, and the "e" of
    // the name is one.
    WriteFile(docs + "/Stra\xc3\x9f" "e.png", "x");  // UTF-8: shown
    WriteFile(docs + "/bad\xff.png", "x");           // not UTF-8: no page can show it
    WriteFile(docs + "/new\nline.png", "x");         // a control character
  }

  // The folder's names as "folders | images", or the refusal's status.
  std::string Listing(const std::string& path, const std::string& user = "admin",
                      size_t cap = kMaxFolderEntries) {
    Json::Value answer;
    Status status = ListShareFolder(state, user, path, &answer, cap);
    if (!status.ok()) return Refusal(status);
    std::string text;
    for (const char* list : {"folders", "images"}) {
      // The bar is written before the images even when there are none or no folders came first, so
      // a folder holding only deep.png reads " | deep.png" and an empty answer reads " |".
      if (list[0] == 'i') text += " |";
      for (const Json::Value& item : answer[list]) {
        text += " " + item["name"].asString();
        // Each item's path must extend the path in the answer, not the one asked for, since a
        // request such as "//Docs//sub" is not in its plain form.
        EXPECT_EQ(item["path"].asString(), answer["path"].asString() + "/" + item["name"].asString());
      }
    }
    if (answer["more"].asBool()) text += " +more";
    return text;
  }

  // "404" or "422" for the refusals a client may see, which must name no path;
  // the message of any other error.
  static std::string Refusal(const Status& status) {
    // A status without an HTTP code is an internal error. Returning its message makes the
    // comparison with "404" or "422" fail and show the cause.
    if (status.httpStatus() == 0) return status.message();
    for (const char* word : {"Docs", "Private", "Other", "etc", "/"}) {
      EXPECT_EQ(status.message().find(word), std::string::npos) << status.message();
    }
    if (status.httpStatus() == 404) {
      // All refusals with 404 must carry the same text, or a client could tell a share it may not
      // read from one that does not exist.
      EXPECT_EQ(status.message(), NotFound().message());
    }
    return std::to_string(status.httpStatus());
  }

  // The image's bytes, or the refusal.
  std::string Image(const std::string& path, const std::string& user = "admin",
                    std::string* type = nullptr) {
    ShareFile file;
    Status status = OpenShareImage(state, user, path, &file);
    if (!status.ok()) return Refusal(status);
    std::string bytes;
    // The bytes are read through the descriptor that was handed out, not by opening the path
    // again, so this checks what a client would be sent.
    EXPECT_TRUE(ReadToEnd(file.fd.get(), &bytes));
    if (type != nullptr) *type = file.contentType;
    return bytes;
  }

  struct Thumb {
    std::string refusal;  // empty when made
    std::string type;
    int width = 0;
    int height = 0;
    bool jpeg = false;
  };
  Thumb Thumbnail(const std::string& path) {
    ShareFile file;
    Thumb thumb;
    Status status = MakeShareThumbnail(state, "admin", path, &file);
    if (!status.ok()) {
      // The sizes stay 0 after a refusal, so a test that expects a thumbnail fails on them too.
      thumb.refusal = Refusal(status);
      return thumb;
    }
    std::string bytes;
    EXPECT_TRUE(ReadToEnd(file.fd.get(), &bytes));
    // libvips does not copy the buffer, so the bytes have to outlive the image. The size is taken
    // from the decoded result, and bytes that are no image throw and fail the test.
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    thumb.type = file.contentType;
    thumb.width = image.width();
    thumb.height = image.height();
    // FF D8 FF opens every JPEG file. The flag comes from the data, so the tests can hold the
    // declared content type against it.
    thumb.jpeg = bytes.compare(0, 3, "\xff\xd8\xff") == 0;
    return thumb;
  }

  std::string docs;
};

// Public is not added by the fixture; it is there in a newly opened state. Private shows up only
// for alice.
TEST_F(ShareBrowserTest, ListsTheSharesAUserMayRead) {
  struct Case {
    const char* user;
    const char* shares;
  };
  const Case cases[] = {
      {"admin", "Docs Other Public"},
      {"alice", "Docs Other Private Public"},
  };
  for (const Case& c : cases) {
    Json::Value answer;
    ASSERT_TRUE(ListReadableShares(state, c.user, &answer).ok());
    std::string names;
    for (const Json::Value& share : answer["shares"]) {
      names += (names.empty() ? "" : " ") + share["name"].asString();
      EXPECT_EQ(share["path"].asString(), "/" + share["name"].asString());
    }
    EXPECT_EQ(names, c.shares) << c.user;
  }
  // A share whose folder is gone is not offered.
  fs::remove_all(ShareFolderOf(state, "Other"));
  Json::Value answer;
  ASSERT_TRUE(ListReadableShares(state, "admin", &answer).ok());
  // Docs and Public remain of the administrator's three.
  EXPECT_EQ(answer["shares"].size(), 2u);
}

// The expected order ignores case: "sea.jpg" comes before "Stra\xc3\x9f" "e.png", and that before
// "Sunset.PNG". The names with a bad UTF-8 byte or a line break are missing from the lists as
// well. A link to a folder inside the share is followed, so insub lists what sub holds.
TEST_F(ShareBrowserTest, ListsFoldersAndImagesThatStayInsideAReadableShare) {
  struct Case {
    const char* path;
    const char* user;
    const char* listed;
  };
  const Case cases[] = {
      // Not offered: the text file, the hidden image, the pipe, links out of
      // the share (to a file, a folder, another share) and the dangling link.
      {"/Docs", "admin", " insub sub | fake.jpg in.png noext sea.jpg Stra\xc3\x9f" "e.png Sunset.PNG"},
      {"/Docs/", "admin", " insub sub | fake.jpg in.png noext sea.jpg Stra\xc3\x9f" "e.png Sunset.PNG"},
      {"//Docs//sub", "admin", " | deep.png"},
      {"/Docs/insub", "admin", " | deep.png"},
      {"/Private", "alice", " | p.png"},
      {"/Private", "admin", "404"},
      {"/Private", "", "404"},
      {"/Nowhere", "admin", "404"},
      {"/Docs/missing", "admin", "404"},
      {"/Docs/sea.jpg", "admin", "404"},
      {"/Docs/outdir", "admin", "404"},
      {"/Docs/..", "admin", "404"},
      {"/Docs/sub/..", "admin", "404"},
      {"/Docs/../Other", "admin", "404"},
      {"/Docs/./sub", "admin", "404"},
      {"/Docs/.git", "admin", "404"},
      {"Docs", "admin", "404"},
      {"", "admin", "404"},
      {"/", "admin", "404"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Listing(c.path, c.user), c.listed) << c.path << " as " << c.user;
  }
  // The share's own folder by its real path is no share path at all.
  EXPECT_EQ(Listing(fs::canonical(docs).string()), "404");
}

// An offered path is later resolved by the module's own file share class, where a result other
// than 0 means success. If the two disagreed, a user could pick an image that the module then
// cannot find.
TEST_F(ShareBrowserTest, EveryImageOfferedIsOneTheResolverGivesTheModule) {
  for (const char* folder : {"/Docs", "/Docs/sub", "/Docs/insub"}) {
    Json::Value answer;
    ASSERT_TRUE(ListShareFolder(state, "admin", folder, &answer).ok()) << folder;
    for (const Json::Value& image : answer["images"]) {
      std::string fullPath, shareName, shareFolder, relativePath;
      EXPECT_NE(VelmarFileShare().WfmFullPathGet(image["path"].asCString(), fullPath, shareName,
                                                 shareFolder, relativePath, "admin"),
                0)
          << image["path"];
    }
  }
}

TEST_F(ShareBrowserTest, AnImagesVersionChangesWithTheFile) {
  // Lists the folder anew on each call, so that a version is never compared with a stale answer.
  auto version = [this](const char* name) {
    Json::Value answer;
    EXPECT_TRUE(ListShareFolder(state, "admin", "/Docs", &answer).ok());
    for (const Json::Value& image : answer["images"]) {
      if (image["name"] == name) return image["version"].asString();
    }
    return std::string("<not listed>");
  };
  const std::string before = version("sea.jpg");
  EXPECT_NE(before, "");
  EXPECT_EQ(version("sea.jpg"), before) << "the same file, the same version";
  EXPECT_NE(version("Sunset.PNG"), before);
  // The dimensions stay the same and only the seed, and with it the colour, changes.
  MakeImage(docs + "/sea.jpg", 800, 600, 9);
  EXPECT_NE(version("sea.jpg"), before) << "rewritten";
  const std::string rewritten = version("sea.jpg");
  // Only the time moves here, the contents stay. A whole hour is far beyond the resolution of any
  // file system's timestamps, so the change cannot be lost in rounding.
  fs::last_write_time(docs + "/sea.jpg", fs::last_write_time(docs + "/sea.jpg") - std::chrono::hours(1));
  EXPECT_NE(version("sea.jpg"), rewritten) << "another time, the same size";
}

TEST_F(ShareBrowserTest, SendsAnOfferedImageAsItIsAndNothingElse) {
  std::string type;
  EXPECT_EQ(Image("/Docs/sea.jpg", "admin", &type), ReadFile(docs + "/sea.jpg"));
  EXPECT_EQ(type, "image/jpeg");
  EXPECT_EQ(Image("/Docs/noext", "admin", &type).substr(0, 2), "\xff\xd8");
  EXPECT_EQ(type, "image/jpeg") << "the module's .jpg for a name without a dot";
  // A PNG file starts with the byte 89 and then "PNG", hence the three characters from position 1.
  // A refusal "404" would give "04" here and fail the comparison without throwing.
  EXPECT_EQ(Image("/Docs/Sunset.PNG", "admin", &type).substr(1, 3), "PNG");
  EXPECT_EQ(type, "image/png");
  EXPECT_EQ(Image("/Private/p.png", "alice").substr(1, 3), "PNG");
  EXPECT_EQ(Image("/Docs/in.png").substr(1, 3), "PNG") << "a link inside the share";

  // Each path fails for a reason of its own: links out of the share, a dangling link, a name that
  // is no image's, a pipe, a hidden file, folders, a missing file, an unreadable share, no leading
  // slash. "/Docs/sub/../sea.jpg" would end at an offered image, but ".." is refused wherever it
  // leads.
  const char* refused[] = {
      "/Docs/out.png",    "/Docs/twin.png",  "/Docs/dangling.png", "/Docs/notes.txt",
      "/Docs/pipe.jpg",   "/Docs/.hidden.jpg", "/Docs/sub",        "/Docs/missing.jpg",
      "/Docs/../Other/x.png", "/Docs/sub/../sea.jpg", "/Private/p.png", "/Docs",
      "Docs/sea.jpg",
  };
  for (const char* path : refused) EXPECT_EQ(Image(path), "404") << path;
}

// The cap counts folders and images together, folders first. The folder holds 3 folders and 5
// images, as e.txt does not count, so a cap of 8 cuts nothing, 7 drops d.webp and 4 leaves room
// for a single image. The mark for more appears only when something was left out.
TEST_F(ShareBrowserTest, KeepsTheFirstEntriesOfTheSortedOrderUpToTheCap) {
  fs::create_directories(docs + "/many");
  for (const char* name : {"b", "A", "c"}) fs::create_directories(docs + "/many/" + name);
  // Names that differ in case are mixed on purpose: a.gif has to sort before A.png, which a plain
  // byte order would reverse.
  for (const char* name : {"b.png", "A.png", "C.jpg", "a.gif", "d.webp", "e.txt"}) {
    WriteFile(docs + "/many/" + name, "x");
  }
  struct Case {
    size_t cap;
    const char* listed;
  };
  const Case cases[] = {
      {100, " A b c | a.gif A.png b.png C.jpg d.webp"},
      {8, " A b c | a.gif A.png b.png C.jpg d.webp"},
      {7, " A b c | a.gif A.png b.png C.jpg +more"},
      {4, " A b c | a.gif +more"},
      {2, " A b | +more"},
      {0, " | +more"},
  };
  for (const Case& c : cases) EXPECT_EQ(Listing("/Docs/many", "admin", c.cap), c.listed) << c.cap;
}

TEST_F(ShareBrowserTest, ThumbnailsPassTheChecksOfAnUpload) {
  // The header declares 10,000,000,000 pixels while the file stays tiny, so the refusal has to
  // come from the declared size.
  WriteFile(docs + "/bomb.png", WithPngSize(ReadFile(docs + "/Sunset.PNG"), 100000, 100000));
  std::string jpeg = ReadFile(docs + "/sea.jpg");
  // The first half keeps the JPEG's header intact, so the image looks good until its pixels are
  // decoded.
  WriteFile(docs + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));

  Thumb sea = Thumbnail("/Docs/sea.jpg");
  EXPECT_EQ(sea.refusal, "");
  EXPECT_EQ(sea.width, ImageSelectorUtils::kThumbnailSize);
  // 800 x 600 is 4:3, so a width of kThumbnailSize gives a height of three quarters of it.
  EXPECT_EQ(sea.height, ImageSelectorUtils::kThumbnailSize * 3 / 4);
  EXPECT_TRUE(sea.jpeg);
  EXPECT_EQ(sea.type, "image/jpeg");
  Thumb sunset = Thumbnail("/Docs/Sunset.PNG");
  EXPECT_EQ(sunset.refusal, "");
  EXPECT_EQ(sunset.width, 40) << "never enlarged";
  EXPECT_EQ(sunset.height, 30);
  EXPECT_FALSE(sunset.jpeg);
  EXPECT_EQ(sunset.type, "image/png");

  // 422 is for files that the user may open but that fail as images; 404 is for paths that the
  // browser would not offer at all, and it says nothing about why.
  const std::pair<const char*, const char*> refused[] = {
      {"/Docs/fake.jpg", "422"}, {"/Docs/bomb.png", "422"}, {"/Docs/cut.jpg", "422"},
      {"/Docs/out.png", "404"},  {"/Docs/notes.txt", "404"}, {"/Private/p.png", "404"},
  };
  for (const auto& [path, status] : refused) EXPECT_EQ(Thumbnail(path).refusal, status) << path;

  // The pixel limit is the upload's, read from the settings as it is.
  SetSetting(ImageSelectorUtils::kMaxImagePixelsKey, "1000");
  EXPECT_EQ(Thumbnail("/Docs/Sunset.PNG").refusal, "422") << "40 x 30 is more than 1000 pixels";
  // Nothing of the thumbnails is left in the temporary folder.
  for (const auto& entry : fs::directory_iterator(TmpDirOf(state))) {
    EXPECT_EQ(entry.path().filename().string().find("share-thumb"), std::string::npos) << entry.path();
  }
}

}  // namespace
