// The appliance's system utilities: one key of a key/value settings file read or
// written at a time (the file's bytes kept between a host's calls when it asks),
// white-space trimming, and running a program.
//
// The settings file holds one `key="value"` a line (`key=value` without quotes is
// read too). Values round-trip exactly: `"`, `\`, newlines and other control bytes
// are stored escaped (\" \\ \n \r \t \xHH), so no value can add, change or hide
// another key. A write replaces only the line of its key (or appends one) and
// keeps every other line byte for byte; it takes an exclusive lock on the file,
// writes a temporary file in the same folder, fsyncs it and renames it into
// place, so concurrent writers of different keys lose nothing and a writer killed
// at any point leaves either the old file or the new one.
//
// Reading: a line holds a key when it starts with the key (no blanks before it)
// and "=", with any spaces and tabs around the "=" (`key = "value"`, as people
// write by hand); a write replaces such a line like any other. A quoted value ends at its closing quote, after which only
// blanks and a CR may follow; an unquoted value is taken as it is, up to the end
// of the line less a final CR. A line that does not parse this way holds no key
// and is kept as it is. When a key has several lines the first one counts, and a
// write leaves just one line for it. Writers lock "<file>.lock" beside the file
// (created on first use and left in place) because the file itself is replaced.
// The new copy is "<file>.new.XXXXXX"; copies left by a writer killed before
// its rename are removed by the next write.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The system settings file that QLIBCINFOSetKeyValue writes.
#define QLIBC_INFO_FILE "/etc/vexoinfo.conf"

// Reads `key` of `file` into `value` (NUL-terminated, cut to size - 1 bytes).
// Returns 1 when the key was found, 0 when the file or the key is missing, below
// 0 on a bad argument or a read error; `value` is only written when it returns 1.
// `flags` is reserved and must be 0.
int QLIBCFileGetKeyValue(const char* file, const char* key, char* value, int size, int flags);

// The bytes of a call. A host that runs calls one after another on a thread
// brackets each with QLIBCCallCacheBegin and QLIBCCallCacheEnd. In between, the
// first QLIBCFileGetKeyValue of a file on that thread reads the whole file once
// (or, for bytes that an earlier call kept, stats it) and keeps its bytes, and
// every later read of the same path on that thread is answered from them, so a
// call that reads many keys reads the file at most once. A
// write through QLIBCFileSetKeyValue (or QLIBCINFOSetKeyValue) on that thread
// drops every kept file, so the next read sees the write. A change made to a
// file by anything else (another thread or process, an editor) during the call
// is seen from the next call on, never half-way through one; outside a bracket
// every read goes to the file. Only a few files of up to 1 MiB are kept; a read
// of any other file goes to the file as it always does. A missing file is kept
// as missing in the same way, until a write or a later call finds it there. The
// module that makes the reads never sees any of this.
//
// The kept bytes outlive the call: the next call's first read of the file
// stats it and reads it again only when it is not the same file, of the same
// size and times, as when it was read, or when it had changed in the few
// seconds before that read (file times are too coarse to tell such a change
// from the next one). This holds for files on a local file system (NFS answers a
// stat from its cache) written as this library writes them, by a rename; a
// file rewritten in place by someone else may be seen half-written until its
// next change. End stops the use of the kept bytes; Begin starts it. Both act
// on the calling thread only.
void QLIBCCallCacheBegin(void);
void QLIBCCallCacheEnd(void);

// Sets `key` of `file` to `value`, creating the file when it is missing. Returns 0
// on success, below 0 on failure (bad key, I/O error), in which case the file is
// unchanged; an I/O error is logged with syslog (the path and errno's text). A
// key is 1 to 255 bytes of letters, digits, "_", "-" and ".".
int QLIBCFileSetKeyValue(const char* file, const char* key, const char* value);

// QLIBCFileSetKeyValue on QLIBC_INFO_FILE.
int QLIBCINFOSetKeyValue(const char* key, const char* value);

// Removes leading and trailing white space of `str` in place. Returns the new
// length, or below 0 when `str` is null. `flags` is reserved and must be 0.
int QLIBCStrTrimSpace(char* str, int flags);

// Runs the program at `path` directly (no shell, no PATH search) with the
// arguments that follow, ended by a null pointer, and waits for it. Returns 0
// when it exited with status 0, below 0 when it could not be started, was killed
// by a signal, or exited with any other status. The child inherits standard
// input and error, but its standard output is our standard error: our standard
// output may be the answer that the host collects, which a program's chatter
// must not corrupt. The caller must not have SIGCHLD ignored, or the child's
// status is lost and the run counts as failed.
int QLIBCExec(const char* path, ...);

#ifdef __cplusplus
}
#endif
