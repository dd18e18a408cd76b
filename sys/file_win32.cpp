// The file layer on Windows: Win32 calls on UTF-16 names. Files are opened
// in binary; the program writes its CR LF line ends itself.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sys/file.h"
#include "sys/program.h"

namespace sys {
namespace {

// Every opener shares the file fully, as on POSIX: a file in use can still
// be read, renamed or removed by another run.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Win32 errors without an errno value are passed on below this, so that
// error_text() can still give the system's reason for them.
constexpr int kWin32Base = -0x10000;

// Where runs of the program take the folder's lock. It stays in the folder
// (hidden): a lock file that each run removed again could be locked by two
// runs at once, one of them on a name already gone.
const char kLockName[] = "varniko.lck";

// The errno value of a Win32 error, where it has one.
constexpr struct {
  DWORD win32;
  int err;
} kErrnoOf[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_INVALID_PARAMETER, EINVAL},
    // What a file system without hard links answers to one.
    {ERROR_INVALID_FUNCTION, EPERM},
    {ERROR_NOT_SUPPORTED, EPERM},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
};

int errno_of(DWORD e) {
  for (const auto& m : kErrnoOf)
    if (m.win32 == e) return m.err;
  return kWin32Base - static_cast<int>(e & 0xFFFF);
}

int os_error() {
  DWORD e = GetLastError();
  return e ? errno_of(e) : EIO;
}

// 0 for a call that succeeded, else its error.
int done(BOOL ok) { return ok ? 0 : os_error(); }

HANDLE handle(Handle h) { return reinterpret_cast<HANDLE>(h); }

// An opened file, given to h when err is 0 and closed otherwise.
int kept(HANDLE f, int err, Handle& h) {
  if (err)
    CloseHandle(f);
  else
    h = reinterpret_cast<Handle>(f);
  return err;
}

// A text that a Win32 call writes, asked first for the room it needs:
// fill(buffer, size) returns that room, or, given it, the text's length.
// Empty when the call fails.
template <class Fill>
std::wstring filled(Fill fill) {
  DWORD n = fill(nullptr, 0);
  if (n == 0) return std::wstring();
  std::wstring text(n, L'\0');
  n = fill(&text[0], n);
  if (n == 0 || n >= text.size()) return std::wstring();
  text.resize(n);
  return text;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0],
                      n);
  return w;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.pop_back();  // the terminating NUL
  return s;
}

// EISDIR or kNotRegular for what is not a regular file, else 0.
int regular(const FileInfo& info) {
  if (info.kind == Kind::regular) return 0;
  return info.kind == Kind::directory ? EISDIR : kNotRegular;
}

// What an open handle is. Only a disk file that is no folder is regular:
// a console, a pipe or a device such as NUL is "other".
int describe(HANDLE f, FileInfo& info) {
  info = FileInfo();
  if (GetFileType(f) != FILE_TYPE_DISK) {
    info.kind = Kind::other;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(f, &bi)) return os_error();
  info.kind = bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::directory
                                                             : Kind::regular;
  info.device = bi.dwVolumeSerialNumber;
  info.inode =
      (static_cast<std::uint64_t>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow;
  info.size =
      (static_cast<std::uint64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
  info.mode = bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
  info.links = bi.nNumberOfLinks;
  return 0;
}

// Opens a file as CreateFileW does with these arguments. A folder is
// refused before the open (CreateFileW cannot open one without backup
// semantics and would say "access denied").
int open_file(const std::string& path, DWORD access, HANDLE& f,
              DWORD disposition = OPEN_EXISTING,
              DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  std::wstring w = wide(path);
  DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    return EISDIR;
  f = CreateFileW(w.c_str(), access, kShareAll, nullptr, disposition, flags,
                  nullptr);
  return f == INVALID_HANDLE_VALUE ? os_error() : 0;
}

// Opens an existing regular file: what the handle turns out to be is
// checked after the open.
int open_regular(const std::string& path, DWORD access, Handle& h,
                 FileInfo& info) {
  HANDLE f;
  if (int err = open_file(path, access, f)) return err;
  int err = describe(f, info);
  if (err == 0) err = regular(info);
  return kept(f, err, h);
}

// Names that cmd takes apart unless they are quoted.
bool plain_word(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= ' ' || std::strchr("\"&()[]{}^=;!'+,`~%<>|", c)) return false;
  return true;
}

std::string quoted(const std::string& s) {
  return plain_word(s) ? s : "\"" + s + "\"";
}

// The folder a handle's file is in, with a final separator, as
// GetDiskFreeSpaceExW takes it; empty when the system cannot tell.
std::wstring folder_of_handle(HANDLE f) {
  const std::wstring path = filled([f](wchar_t* text, DWORD n) {
    return GetFinalPathNameByHandleW(f, text, n, FILE_NAME_NORMALIZED);
  });
  std::size_t at = path.find_last_of(L"\\/");
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at + 1);
}

// The most one ReadFile or WriteFile takes of n bytes.
DWORD chunk(std::size_t n) {
  constexpr DWORD kChunk = 1u << 30;
  return n > kChunk ? kChunk : static_cast<DWORD>(n);
}

// Where a ReadFile or WriteFile starts: at the file's position (no
// OVERLAPPED), or at *offset.
OVERLAPPED* at_offset(const std::uint64_t* offset, OVERLAPPED& at) {
  if (!offset) return nullptr;
  at = {};
  at.Offset = static_cast<DWORD>(*offset);
  at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  return &at;
}

}  // namespace

std::string folder_of(const std::string& path) {
  std::size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) return ".";
  // A root ("\", "C:\") keeps its separator.
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

std::string full_path(const std::string& path) {
  const std::wstring w = wide(path);
  const std::wstring full = filled([&](wchar_t* text, DWORD n) {
    return GetFullPathNameW(w.c_str(), n, text, nullptr);
  });
  return full.empty() ? path : narrow(full.c_str());
}

std::string system_text(int err) {
  if (err <= kWin32Base) {
    char text[512];
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(kWin32Base - err), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    s.erase(s.find_last_not_of("\r\n. ") + 1);  // npos + 1: all of it
    return s.empty() ? "system error " + std::to_string(kWin32Base - err) : s;
  }
  // The C runtimes of Windows word these differently from one another; the
  // POSIX wording keeps the messages the same on every system.
  static const struct {
    int err;
    const char* text;
  } kTexts[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EEXIST, "File exists"},
      {ENOSPC, "No space left on device"},
      {EISDIR, "Is a directory"},
      {ENOTDIR, "Not a directory"},
      {EROFS, "Read-only file system"},
      {EXDEV, "Invalid cross-device link"},
      {EMFILE, "Too many open files"},
      {ENOMEM, "Cannot allocate memory"},
      {EBADF, "Bad file descriptor"},
      {EPIPE, "Broken pipe"},
      {ENAMETOOLONG, "File name too long"},
      {ENOTEMPTY, "Directory not empty"},
      {EINVAL, "Invalid argument"},
      {EPERM, "Operation not permitted"},
      {EIO, "Input/output error"},
      {EWOULDBLOCK, "Resource temporarily unavailable"},
  };
  for (const auto& t : kTexts)
    if (t.err == err) return t.text;
  return std::strerror(err);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  const bool ends_in_separator = folder.back() == '\\' || folder.back() == '/';
  return ends_in_separator ? folder + name : folder + "\\" + name;
}

// Standard output is binary (see terminal_win32.cpp): the CR is written.
const char kLineEnd[] = "\r\n";

int names_in(const std::string& folder,
             const std::vector<std::string>*& names) {
  static std::vector<std::string> listed;
  listed.clear();
  names = &listed;
  WIN32_FIND_DATAW entry;
  HANDLE find =
      FindFirstFileExW(wide(join(folder, "*")).c_str(), FindExInfoBasic, &entry,
                       FindExSearchNameMatch, nullptr, 0);
  // No name at all (a drive's root has no "." or ".."): nothing to match.
  if (find == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : os_error();
  do listed.push_back(narrow(entry.cFileName));
  while (FindNextFileW(find, &entry));
  const DWORD e = GetLastError();
  FindClose(find);
  return e == ERROR_NO_MORE_FILES ? 0 : errno_of(e);
}

int look(const std::string& path, FileInfo& info) {
  info = FileInfo();
  // Attributes only, which a file in use by another program still gives;
  // backup semantics open folders too.
  HANDLE f =
      CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    int err = os_error();
    return err == ENOENT ? 0 : err;
  }
  int err = describe(f, info);
  CloseHandle(f);
  return err;
}

int look_through(const std::string& path, FileInfo& info) {
  return look(path, info);  // look follows links here already
}

int can_write(const std::string& path) {
  DWORD attrs = GetFileAttributesW(wide(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return os_error();
  // A folder's read-only attribute means nothing to its files; whether
  // one can be made there shows when the lock file is.
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_READONLY))
    return EACCES;
  return 0;
}

int follow_links(const std::string& path, std::string& folder,
                 std::string& name) {
  // The program makes no links here: a name leads to itself.
  folder = folder_of(path);
  name = path.substr(path.find_last_of("\\/") + 1);  // npos + 1: all of it
  if (GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES)
    return os_error();
  return 0;
}

int open_read(const std::string& path, Handle& h, FileInfo& info) {
  return open_regular(path, GENERIC_READ, h, info);
}

int open_update(const std::string& path, Handle& h, FileInfo& info) {
  return open_regular(path, GENERIC_READ | GENERIC_WRITE, h, info);
}

int open_read_nofollow(const std::string& path, Handle& h, FileInfo& info) {
  return open_read(path, h, info);  // the program makes no links here
}

int open_stream(const std::string& path, Handle& h) {
  HANDLE f;
  if (int err = open_file(path, GENERIC_READ, f)) return err;
  h = reinterpret_cast<Handle>(f);
  return 0;
}

int create_new(const std::string& path, unsigned, Handle& h) {
  HANDLE f = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return os_error();
  h = reinterpret_cast<Handle>(f);
  return 0;
}

int create_scratch(Handle& h) {
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return os_error();
  if (GetTempFileNameW(dir, L"vk", 0, name) == 0) return os_error();
  // Deleted when the last handle goes, however the program ends.
  HANDLE f = CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    int err = os_error();
    DeleteFileW(name);
    return err;
  }
  h = reinterpret_cast<Handle>(f);
  return 0;
}

int seek_start(Handle h) {
  LARGE_INTEGER zero = {};
  return done(SetFilePointerEx(handle(h), zero, nullptr, FILE_BEGIN));
}

int set_mode(Handle, unsigned) { return 0; }

// Windows writes back on its own; there is no call to start it early.
void start_writeback(Handle) {}

Handle standard_input() {
  return reinterpret_cast<Handle>(GetStdHandle(STD_INPUT_HANDLE));
}

long read_part(Handle h, char* buf, std::size_t n, const std::uint64_t* offset,
               int& err) {
  OVERLAPPED at;
  DWORD got = 0;
  if (ReadFile(handle(h), buf, chunk(n), &got, at_offset(offset, at)))
    return static_cast<long>(got);
  const DWORD e = GetLastError();
  if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
  err = errno_of(e);
  return -1;
}

long write_part(Handle h, const char* data, std::size_t n,
                const std::uint64_t* offset, int& err) {
  OVERLAPPED at;
  DWORD put = 0;
  if (WriteFile(handle(h), data, chunk(n), &put, at_offset(offset, at)))
    return static_cast<long>(put);
  err = os_error();
  return -1;
}

int size_of(Handle h, std::uint64_t& size) {
  LARGE_INTEGER n;
  if (!GetFileSizeEx(handle(h), &n)) return os_error();
  size = static_cast<std::uint64_t>(n.QuadPart);
  return 0;
}

int set_size(Handle h, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return done(SetFileInformationByHandle(handle(h), FileEndOfFileInfo, &end,
                                         sizeof end));
}

int reserve(Handle h, std::uint64_t offset, std::uint64_t n) {
  HANDLE f = handle(h);
  FILE_STANDARD_INFO st;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(f, FileStandardInfo, &st, sizeof st) ||
      !GetFileInformationByHandleEx(f, FileBasicInfo, &basic, sizeof basic))
    return 0;
  const std::uint64_t size = static_cast<std::uint64_t>(st.EndOfFile.QuadPart);
  const std::uint64_t end = offset + n;
  // Holes: a sparse file, or fewer bytes allocated than it is long (a
  // compressed file; under Wine, a sparse file of the host).
  const bool holes =
      (basic.FileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) ||
      static_cast<std::uint64_t>(st.AllocationSize.QuadPart) < size;
  // A file without holes has its clusters up to its end; past the end they
  // are set aside by raising the allocation, which leaves the length alone.
  // (Only ever raised: an allocation below the length would cut the file.)
  if (!holes && end <= size) return 0;
  if (!holes) {
    FILE_ALLOCATION_INFO alloc;
    alloc.AllocationSize.QuadPart = static_cast<LONGLONG>(end);
    if (SetFileInformationByHandle(f, FileAllocationInfo, &alloc, sizeof alloc))
      return 0;
    DWORD e = GetLastError();
    if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  }
  // No way to set it aside: at least check that the free space covers
  // what the writes may need (all of the range, when the file has holes).
  std::wstring folder = folder_of_handle(f);
  ULARGE_INTEGER free_bytes;
  if (folder.empty() ||
      !GetDiskFreeSpaceExW(folder.c_str(), &free_bytes, nullptr, nullptr))
    return 0;
  std::uint64_t need = holes ? n : end - size;
  return need > free_bytes.QuadPart ? ENOSPC : 0;
}

int sync(Handle h) {
  if (FlushFileBuffers(handle(h))) return 0;
  DWORD e = GetLastError();
  return e == ERROR_INVALID_FUNCTION ? 0 : errno_of(e);
}

int close_file(Handle h) {
  if (h == kNoHandle) return EBADF;
  return done(CloseHandle(handle(h)));
}

int link_new(const std::string& from, const std::string& to) {
  return done(CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr));
}

int rename_new(const std::string& from, const std::string& to) {
  return done(MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0));
}

int rename_over(const std::string& from, const std::string& to) {
  return done(MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING));
}

int remove_file(const std::string& path) {
  return done(DeleteFileW(wide(path).c_str()));
}

// The file system keeps its own folder entries consistent; there is no
// call to force them out.
int sync_folder(const std::string&) { return 0; }

int FolderLock::try_lock(const std::string& folder, bool exclusive) {
  release();
  // The name itself, never what a link or junction there leads to (a
  // dangling one would make a file wherever it points).
  HANDLE f;
  if (int err = open_file(join(folder, kLockName), GENERIC_READ, f, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT))
    return err;
  FileInfo info;
  int err = describe(f, info);
  // A link or junction opened as itself; other reparse points (a file
  // kept in the cloud) are the file.
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (err == 0 && info.kind == Kind::regular &&
      GetFileInformationByHandleEx(f, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      IsReparseTagNameSurrogate(tag.ReparseTag))
    info.kind = Kind::link;
  if (err == 0) err = regular(info);
  OVERLAPPED at = {};
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (err == 0 && !LockFileEx(f, flags, 0, 1, 0, &at)) {
    const DWORD e = GetLastError();
    err = e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? EWOULDBLOCK
                                                             : errno_of(e);
  }
  return kept(f, err, h_);
}

void FolderLock::release() {
  if (h_ == kNoHandle) return;
  // Unlocked first: a lock left to the close may outlive it for a while.
  OVERLAPPED at = {};
  UnlockFileEx(handle(h_), 0, 1, 0, &at);
  CloseHandle(handle(h_));
  h_ = kNoHandle;
}

// Windows always tells the program's file.
void set_program_name(const char*) {}

bool is_help_switch(const std::string& arg) { return arg == "/?"; }

std::string program_path() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        GetModuleFileNameW(nullptr, &exe[0], static_cast<DWORD>(exe.size()));
    if (n == 0) return "";
    if (n < exe.size()) {
      exe.resize(n);
      return narrow(exe.c_str());
    }
    exe.resize(exe.size() * 2);
  }
}

std::string copy_command(const std::string& from, const std::string& to) {
  return "copy " + quoted(from) + " " + quoted(to);
}

}  // namespace sys
