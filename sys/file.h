// The file system as the program uses it: a small layer with one file per
// platform (file_posix.cpp, file_win32.cpp). Every call returns 0 or an
// error code, which error_text() turns into the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/error.h"

namespace sys {

// An open file: a file descriptor, or a Windows HANDLE.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

enum class Kind { missing, regular, directory, link, fifo, other };

struct FileInfo {
  Kind kind = Kind::missing;
  std::uint64_t device = 0, inode = 0;  // together, the file's identity
  std::uint64_t size = 0;
  unsigned mode = 0666;     // permission bits, where the system has them
  std::uint64_t links = 1;  // its names (hard links) in the file system
};

inline bool same_file(const FileInfo& a, const FileInfo& b) {
  return a.kind != Kind::missing && b.kind != Kind::missing &&
         a.device == b.device && a.inode == b.inode;
}

// The name to open for a file the program knows in lower case: the name
// itself when it exists, else a name in the folder that matches it
// ignoring ASCII case (files copied from DOS are often in capitals), else
// the lower-case name. folder is "." or a path. Returns 0; kCaseTwins when
// the folder holds the name in two spellings (NAMESF.NEW and namesf.new):
// which one a program takes would be a guess, so none is taken (name is
// the first in byte order, twin, when given, the second); or the error of
// reading the folder's names when the name itself is not there: the file
// may then be there under another spelling, so it is neither found nor
// missing (name is the lower-case one). A folder that cannot be read is
// never taken for an empty one.
int resolve_name(const std::string& folder, const char* lower,
                 std::string& name, std::string* twin = nullptr);

// What a name is, without following a final symbolic link. A missing
// name is not an error: info.kind is Kind::missing.
int look(const std::string& path, FileInfo& info);

// The same, following links: what the name finally leads to.
int look_through(const std::string& path, FileInfo& info);

// 0 when the file (or folder) at path may be written by this program:
// the system allows it, and a file is not marked read-only (no write bit
// at all, or Windows' read-only attribute, which the program respects
// even where its rights would let it write). Else the reason (EACCES,
// EROFS, ...).
int can_write(const std::string& path);

// Where a name finally leads: the folder and the name of the file that
// a chain of symbolic links ends at (the name itself when it is none).
// ENOENT when the chain ends at nothing: folder and name are then where
// that file would be. ELOOP for a chain that goes round.
int follow_links(const std::string& path, std::string& folder,
                 std::string& name);

// Opens an existing regular file, without blocking on a FIFO or device:
// for reading, or for reading and writing without creating or truncating
// it. Fails with EISDIR or kNotRegular for what is not a regular file;
// info is the opened file's.
int open_read(const std::string& path, Handle& h, FileInfo& info);
int open_update(const std::string& path, Handle& h, FileInfo& info);
// For reading a file the program makes itself: the same as open_read,
// but a symbolic link in its place is refused (ELOOP), never followed.
int open_read_nofollow(const std::string& path, Handle& h, FileInfo& info);

// Opens anything that can be read as a stream of bytes, to read it once
// from its start: a regular file, a FIFO (a pipe by name, such as a
// shell's <(...)), a terminal or another device. Reads block as the file
// does. Fails with EISDIR for a folder.
int open_stream(const std::string& path, Handle& h);

// Creates a file that must not exist yet (EEXIST otherwise), for writing.
int create_new(const std::string& path, unsigned mode, Handle& h);

// Makes a scratch file for reading and writing that has no name: it
// vanishes when it is closed or the program ends, however it ends. In the
// system's temporary folder (TMPDIR on POSIX).
int create_scratch(Handle& h);
// Moves a file's position back to its start.
int seek_start(Handle h);

// Sets a file's permission bits exactly (no umask); nothing where the

// system has none.
int set_mode(Handle h, unsigned mode);

// The program's standard input.
Handle standard_input();

// Reads up to n bytes; returns the count, 0 at the end, -1 on an error
// with its code in err.
long read_some(Handle h, char* buf, std::size_t n, int& err);
int write_all(Handle h, const char* data, std::size_t n);
int write_at(Handle h, const char* data, std::size_t n, std::uint64_t offset);
// Reads n bytes at offset, or as many as there are before the end of the
// file: got is the count.
int read_at(Handle h, char* buf, std::size_t n, std::uint64_t offset,
            std::size_t& got);

// The file's length now, and setting it: a longer file is cut, a shorter
// one grows by zero bytes.
int size_of(Handle h, std::uint64_t& size);
int set_size(Handle h, std::uint64_t size);

// Sets aside the disk space for a byte range, so that writing it later
// cannot fail for want of room; the file's length does not change.
int reserve(Handle h, std::uint64_t offset, std::uint64_t n);

// Forces the file's data to the disk.
int sync(Handle h);
// Starts writing the file's data to the disk without waiting for it, so
// that the disk works while the program goes on and a later sync has
// less left to do. Only a hint: nothing where the system has no such call.
void start_writeback(Handle h);
int close_file(Handle h);

// Gives a file a second name (a hard link); EEXIST when the new name is
// taken. Fails on file systems without hard links.
int link_new(const std::string& from, const std::string& to);
// Renames, never over an existing name (EEXIST).
int rename_new(const std::string& from, const std::string& to);
// Renames over whatever the new name holds, in one step.
int rename_over(const std::string& from, const std::string& to);
int remove_file(const std::string& path);
// Forces a folder's entries (renames, removals) to the disk.
int sync_folder(const std::string& folder);

// A lock on a folder that runs of the program take before they read or
// change the files in it: shared for reading, exclusive for changing.
// It is held on the lock file varniko.lck in the folder (made when
// missing, and left there; hidden on Windows), so that users with other
// rights on the folder, and a folder that cannot be read, still lock
// the same thing. Released when the object goes.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Tries once, without waiting: 0, EWOULDBLOCK when another run holds
  // it, or another error when the lock file cannot be opened or made.
  int try_lock(const std::string& folder, bool exclusive);
  void release();

 private:
  Handle h_ = kNoHandle;
};

// The folder part of a path ("." when it has none).
std::string folder_of(const std::string& path);
// A path made absolute, links resolved where the system does so; empty
// when it does not exist.
std::string full_path(const std::string& path);
// The program's own file, as the system tells it; else, where the system
// has no way to tell, found from the name it was started by (main's
// argv[0], given once with set_program_name); empty when neither leads
// to it.
std::string program_path();
void set_program_name(const char* name);

// The command a user types at the system's shell to copy a file; names are
// quoted where the shell needs it.
std::string copy_command(const std::string& from, const std::string& to);

// A name in a folder, as the system writes paths ("." stays out).
std::string join(const std::string& folder, const std::string& name);

// The line end of the text the program prints for other programs to read:
// LF, and CR LF on Windows.
extern const char kLineEnd[];

// What each platform's file gives sys/file.cpp, which builds on them the
// calls above that are the same everywhere (resolve_name, the reads and
// writes). One read or write of up to n bytes, at the file's position or,
// when given, at *offset, made again when a signal interrupts it: the
// count (0 at the end for a read), or -1 with its code in err.
long read_part(Handle h, char* buf, std::size_t n, const std::uint64_t* offset,
               int& err);
long write_part(Handle h, const char* data, std::size_t n,
                const std::uint64_t* offset, int& err);
// The names in a folder, valid until the next call: 0, or the error of
// reading them (never an empty list for a folder that cannot be read).
int names_in(const std::string& folder, const std::vector<std::string>*& names);

}  // namespace sys
