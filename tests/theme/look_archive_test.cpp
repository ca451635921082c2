// Importing archives: a well-formed one is applied as a restore is, and every
// hostile one is refused with the state byte for byte as it was and an answer
// that names the cause.
#include "theme_fixture.h"
#include "theme_test_support.h"

#include "image_bytes.h"
#include "theme/look_json.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A well-formed archive in parts: its manifest and the entries after it.
struct ArchiveParts {
  Json::Value manifest;
  // Holds the images only, never the manifest. The logo must stay at index 0, because SetLogo and
  // most rows of kHostile reach it there.
  std::vector<TarEntry> entries;

  // Gives the logo other bytes, with the manifest saying so.
  void SetLogo(const std::string& bytes) {
    // Entry, digest and size change together, so an archive that is then refused is refused for
    // its content and not for a mismatch. There must already be an entry at index 0.
    entries[0].data = bytes;
    manifest["images"]["logo"]["sha256"] = Sha256Hex(bytes);
    manifest["images"]["logo"]["size"] = static_cast<Json::Int64>(bytes.size());
  }
  std::string Bytes() const {
    // The manifest goes first, since an archive with it anywhere else is refused, and it is turned
    // into text on each call, so changes made to it until then are in the bytes.
    std::vector<TarEntry> all = {{"manifest.json", JsonText(manifest)}};
    all.insert(all.end(), entries.begin(), entries.end());
    return TarBytes(all);
  }
};

// SetUp leaves a valid archive in `parts` but writes no file: each test writes `archive` itself,
// from `parts` as it is or from a damaged copy.
class ArchiveTest : public ThemeTest {
 protected:
  void SetUp() override {
    // Has to run first, as the scratch folder used below is made by the inherited set-up.
    ThemeTest::SetUp();
    MakeImage(scratch + "/logo.png", 40, 30, 11);
    logo = ReadFile(scratch + "/logo.png");
    parts.manifest = Json::Value(Json::objectValue);
    parts.manifest["format"] = "vexo-theme-look";
    parts.manifest["version"] = 1;
    parts.manifest["keys"]["custom_login_title"] = "Imported";
    parts.manifest["keys"]["login_logo_customize"] = "yes";
    parts.manifest["keys"]["login_logo_position"] = "right";
    parts.manifest["keys"]["login_logo_ext"] = ".png";
    // An empty entry makes room for SetLogo, which writes to entries[0] and adds the logo's digest
    // and size to the manifest.
    parts.entries = {{"logo.png", ""}};
    parts.SetLogo(logo);
    archive = scratch + "/look.tar";
  }

  std::string logo;
  ArchiveParts parts;
  std::string archive;
};

TEST_F(ArchiveTest, AWellFormedArchiveIsAppliedAndRecorded) {
  WriteFile(archive, parts.Bytes());
  Json::Value result;
  Status status = Import(archive, &result);
  ASSERT_TRUE(status.ok()) << status.message();
  Json::Value login = LoginData();
  EXPECT_EQ(login["login_title"], "Imported");
  EXPECT_EQ(login["enable_logo_customize"], true);
  EXPECT_EQ(login["logo_position"], "right");
  EXPECT_EQ(InstalledImage("login_logo"), logo);
  Json::Value snapshots = Snapshots();
  // No set ran before the import, so the single snapshot is the import's own.
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]["cause"], "import");
  EXPECT_EQ(snapshots[0]["id"], result["snapshot"]);
}

// `write` takes the parts by value: each row damages its own copy, and the fixture's parts are
// still well-formed for the next row.
struct HostileCase {
  const char* name;
  // Looked up as a plain substring of the status message, so it must match the importer's wording
  // letter for letter.
  const char* cause;  // what the refusal says, in part
  std::function<void(ArchiveParts parts, const std::string& path)> write;
};

// For rows whose damage lies in the parts. Rows that need bytes ArchiveParts::Bytes cannot produce
// write the file themselves.
void WriteParts(const ArchiveParts& parts, const std::string& path) { WriteFile(path, parts.Bytes()); }

const HostileCase kHostile[] = {
    {"a name with ..", "\"..\"",
     [](ArchiveParts parts, const std::string& path) {
       // Climbs above its starting folder: the first ".." undoes "images", the second goes one
       // level higher.
       parts.entries[0].name = "images/../../logo.png";
       WriteParts(parts, path);
     }},
    {"an absolute name", "absolute name",
     [](ArchiveParts parts, const std::string& path) {
       parts.entries[0].name = "/usr/vexo/etc/logo.png";
       WriteParts(parts, path);
     }},
    {"a symbolic link", "symbolic link",
     [](ArchiveParts parts, const std::string& path) {
       // The manifest still describes the PNG, so digest and size are wrong here too; the refusal
       // must nevertheless name the link.
       parts.entries[0] = {"logo.png", "", AE_IFLNK, "/etc/shadow"};
       WriteParts(parts, path);
     }},
    {"a hard link", "hard link",
     [](ArchiveParts parts, const std::string& path) {
       // The entry's type is that of a regular file. Only the link target in the last value makes
       // it a hard link, so a check of the type alone would let it through.
       parts.entries[0] = {"logo.png", "", AE_IFREG, "", "manifest.json"};
       WriteParts(parts, path);
     }},
    {"a device", "device",
     [](ArchiveParts parts, const std::string& path) {
       parts.entries[0] = {"logo.png", "", AE_IFCHR};
       WriteParts(parts, path);
     }},
    {"a text named .png", "not an image",
     [](ArchiveParts parts, const std::string& path) {
       // SetLogo makes digest and size agree with the text, which leaves the ".png" name as the
       // only untruth.
       parts.SetLogo("This is a note, not a picture.\n");
       WriteParts(parts, path);
     }},
    {"an image bomb", "more than the limit",
     [](ArchiveParts parts, const std::string& path) {
       // Claims 100000 x 100000, or 10,000,000,000 pixels, in a file of few bytes. The digest is
       // made from the altered bytes, so the claimed dimensions are what must be refused.
       parts.SetLogo(WithPngSize(parts.entries[0].data, 100000, 100000));
       WriteParts(parts, path);
     }},
    {"a truncated archive", "no whole tar archive",
     [](ArchiveParts parts, const std::string& path) {
       std::string bytes = parts.Bytes();
       // "IHDR" starts at byte 12 of a PNG, so the file ends 112 bytes into the logo's data, after
       // a whole manifest and in the middle of a tar block.
       WriteFile(path, bytes.substr(0, bytes.find("IHDR") + 100));
     }},
    {"a manifest of 100 MB", "manifest declares",
     [](ArchiveParts, const std::string& path) {
       // The data is a hole: the file costs a header's worth of disk.
       const long long size = 100LL << 20;
       WriteFile(path, UstarHeader("manifest.json", size));
       // 512 bytes of header, 104857600 of data and 1024 for the two zero blocks that end a tar.
       // The data size is a multiple of 512, so it needs no padding.
       ASSERT_EQ(truncate(path.c_str(), 512 + size + 1024), 0);
     }},
    {"an unknown format version", "format version 2",
     [](ArchiveParts parts, const std::string& path) {
       parts.manifest["version"] = 2;
       WriteParts(parts, path);
     }},
    {"a wrong SHA-256", "SHA-256",
     [](ArchiveParts parts, const std::string& path) {
       parts.manifest["images"]["logo"]["sha256"] = Sha256Hex("other bytes");
       WriteParts(parts, path);
     }},
    {"a size unlike the manifest's", "where the manifest says",
     [](ArchiveParts parts, const std::string& path) {
       // One byte less than the entry holds, with the right digest, so only the size can be at
       // fault.
       parts.manifest["images"]["logo"]["size"] = parts.manifest["images"]["logo"]["size"].asInt() - 1;
       WriteParts(parts, path);
     }},
    {"an entry the manifest does not name", "no image its manifest names",
     [](ArchiveParts parts, const std::string& path) {
       parts.entries.push_back({"background.jpg", "more bytes"});
       WriteParts(parts, path);
     }},
    {"an image missing", "lacks",
     [](ArchiveParts parts, const std::string& path) {
       // The manifest goes on naming the logo, which no entry now supplies.
       parts.entries.clear();
       WriteParts(parts, path);
     }},
    {"the manifest not first", "first entry",
     [](ArchiveParts parts, const std::string& path) {
       // Assembled by hand, because Bytes() puts the manifest first.
       std::vector<TarEntry> all = parts.entries;
       all.push_back({"manifest.json", JsonText(parts.manifest)});
       WriteFile(path, TarBytes(all));
     }},
    {"a manifest that is no JSON", "not JSON",
     [](ArchiveParts parts, const std::string& path) {
       // The text breaks off inside the object. Bytes() could not write this, as it serialises a
       // Json::Value.
       std::vector<TarEntry> all = {{"manifest.json", "{\"format\": \"vexo-theme-look\","}};
       all.insert(all.end(), parts.entries.begin(), parts.entries.end());
       WriteFile(path, TarBytes(all));
     }},
    {"a key value no set takes", "login_logo_position",
     [](ArchiveParts parts, const std::string& path) {
       parts.manifest["keys"]["login_logo_position"] = "../../etc";
       WriteParts(parts, path);
     }},
    {"a key of no look", "no login page key",
     [](ArchiveParts parts, const std::string& path) {
       parts.manifest["keys"]["image_max_pixels"] = "1";
       WriteParts(parts, path);
     }},
    {"a compressed archive", "no whole tar archive",
     [](ArchiveParts, const std::string& path) {
       // The length is given because the bytes contain zeros: without it the string would end
       // after the third byte.
       WriteFile(path, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "compressed?");
     }},
};

TEST_F(ArchiveTest, HostileArchivesAreRefusedWithTheStateAsItWas) {
  // Gives the state a title, an installed logo and a snapshot, so that a partly applied import has
  // something to overwrite.
  ASSERT_TRUE(Login("set", {{"login_title", "Before"}, {"enable_logo_customize", "true"},
                            {"logo_type", "history"}, {"logo_path", Upload("login_logo", 4)}})
                  .success());
  const char* kParts[] = {"etc", "usr", "host", "shares"};
  std::map<std::string, std::map<std::string, std::string>> before;
  // Taken once, after the set. It holds for every row because no refusal may change anything; a
  // row that does change something makes the rows after it fail as well.
  for (const char* part : kParts) before[part] = TreeOf(state + "/" + part);

  for (const HostileCase& hostile : kHostile) {
    SCOPED_TRACE(hostile.name);
    hostile.write(parts, archive);
    Status status = Import(archive);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.httpStatus(), 400);
    // The status alone would also pass for an archive refused for some other reason; the cause
    // ties the refusal to the damage this row made.
    EXPECT_NE(status.message().find(hostile.cause), std::string::npos) << status.message();
    for (const char* part : kParts) EXPECT_EQ(TreeOf(state + "/" + part), before[part]) << part;
  }
}

}  // namespace
