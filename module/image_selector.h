// The image history library: the login logo and login background histories and
// one wallpaper history per user, each 8 slots used as a ring, with a thumbnail
// beside every entry, and the checks that an uploaded file must pass.
//
// Layout, as callers may rely on it:
// - A history's index key is the slot (0 to 7) of its newest entry; older entries
//   follow at key - 1, key - 2, ..., 7 coming after 0.
// - Login histories live in kLoginImageDir and are named by a kind word, "logo"
//   or "background": slot s is <kind><s><ext> (logo3.png), its thumbnail
//   <kind><s>thumb<ext> (logo3thumb.png).
// - A user's wallpaper history lives in that user's preference directory: slot s
//   is <s><ext> (3.jpg), its thumbnail <s>thumb<ext>.
// - Extensions carry their leading "." and are at most 7 characters long.
// - A history's index key is kept in a file of its own beside the slots:
//   .logo.index, .background.index (login folder), .wallpaper.index (preference
//   directory), holding the slot as one decimal digit and a newline ("3\n"). A
//   history whose key file is missing, or holds anything else, has never been
//   written: its key reads 0 and its first entry goes to slot 0; once slot 0 is
//   written the file holds "0\n", and the next entry goes to slot 1.
// - A slot holds an entry when its image file exists, whatever its extension;
//   its thumbnail is optional to readers (entries may be placed by hand). Other
//   files starting with "." are the library's own (.logo.lock, ...).
//
// Kind words other than "logo" and "background", and user names that fail
// IsSafeUserName (preference_dir.h), name no history: keys read 0, lookups and
// adds give 0.
//
// All functions are safe to call from several processes at once: each history
// has one lock, held while an entry is added. The first add starts libvips in
// the calling process, with threads of its own; a process forked after that
// must not add entries itself (a fork keeps no threads), so fork workers before
// their first add. It also sets libvips up for the whole process: one worker
// thread, no operation cache, and the loaders that libvips marks untrusted
// blocked but ImageMagick's (the library's BMP reader).
#pragma once

#include <string>

namespace ImageSelectorUtils {

constexpr const char* kLoginImageDir = "/usr/vexo/etc/login_image";
constexpr int kSlotCount = 8;
// The largest login logo CheckFileSize accepts.
constexpr long long kMaxLoginLogoBytes = 2LL * 1024 * 1024;
// Thumbnails are at most this many pixels on their longest side.
constexpr int kThumbnailSize = 320;
// An image is refused before anything of it is decoded when it declares more
// pixels (width x height) than the pixel limit for its picture or any one of
// its frames: a GIF's screen, and each GIF frame counted from the screen's top
// left corner to its own far corner; a WebP animation's canvas, which holds
// every frame. The limit is the key kMaxImagePixelsKey of the system settings
// file /etc/vexoinfo.conf, read on every add: a positive whole number of
// pixels. When the key is missing or holds anything else the default applies:
// 8192 x 8192, which lets the photos of 50 and 60 megapixel cameras in (8688 x
// 5792, 9504 x 6336).
constexpr const char* kMaxImagePixelsKey = "image_max_pixels";
constexpr long long kDefaultMaxImagePixels = 8192LL * 8192;
// An image is also refused before anything of it is decoded when decoding it
// for its thumbnail would hold more bytes at once than the key
// kMaxDecodeBytesKey of the same file allows (read, and defaulted, in the same
// way): the decoders of interlaced PNGs, progressive JPEGs, GIFs, BMPs and
// lossless, transparent or animated WebPs hold the whole picture, and the
// thumbnail of a picture given at full size holds some of its rows. The
// estimate comes from what the file declares: its size, samples, interlacing,
// scans. The default keeps an upload under 200 MB and lets a 50 megapixel
// photo in, baseline or progressive (4:2:0).
constexpr const char* kMaxDecodeBytesKey = "image_max_decode_bytes";
constexpr long long kDefaultMaxDecodeBytes = 160LL * 1000 * 1000;

// The history's index key; 0 when the history has never been written.
int GetLoginIndexKey(const char* kindWord);
int GetDesktopIndexKey(const std::string& userName);

// Non-zero when slot `index` holds an entry; its extension (with the ".") is then
// in `ext`, NUL-terminated and cut to size - 1. Zero, and `ext` untouched, when
// the slot is empty or the arguments are out of range.
int GetLoginFileExtByIndex(int index, const char* kindWord, char* ext, int size);
int GetDesktopFileExtByIndex(const std::string& userName, int index, char* ext, int size);

// Stores a copy of `source`, with the extension `ext`, as the newest entry of the
// history: the slot after the index key, whose old files are removed first. The
// entry (image and thumbnail) is complete before the index key moves to it.
// The stored image is a byte copy of the source; its thumbnail is made in the
// format `ext` names. Non-zero on success, with the stored image's full path in
// `storedPath`; zero, with the history unchanged, when the source is not a
// whole JPEG, PNG, GIF, WebP or BMP image (a page or text under an image's
// name, a file cut short anywhere before its end: a PNG before its IEND chunk
// is complete, a GIF before its trailer, a JPEG before its end marker; bytes
// after the end are kept and ignored), declares more pixels than the pixel
// limit allows (above), `ext` fails CheckFileType, `storedPath` cannot hold
// the path, or the image or its thumbnail cannot be written; zero also when the
// disk fails later, while the entry is put in place (the key then stays where it
// was, and the slot being replaced may be left empty). A wallpaper add creates
// the user's preference directory when missing.
// `thumbPath` is filled with the thumbnail's path when it is large enough;
// callers need not read it.
int AddLoginHistory(const char* kindWord, const char* source, const char* ext, char* storedPath,
                    char* thumbPath, int storedPathSize, int thumbPathSize);
int AddDesktopHistory(const std::string& userName, const char* source, const char* ext,
                      char* storedPath, char* thumbPath, int storedPathSize, int thumbPathSize);

// Non-zero when `ext` is .jpg, .jpeg, .png, .gif, .bmp or .webp in any letter case.
int CheckFileType(const char* ext);
// Non-zero when the file at `path` exists and holds at most kMaxLoginLogoBytes.
int CheckFileSize(const char* path);

}  // namespace ImageSelectorUtils
