// The platform layer on Windows: UTF-8 arguments from the UTF-16 command line, files
// opened by their UTF-16 names, standard output in binary mode, and the console's code
// page and window for the programs that care.
// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/platform_win.h"

namespace {

// The buffer of standard output when it is a console.
constexpr std::size_t kConsoleBuffer = std::size_t{1} << 16;

// The console's output code page before platform_console_utf8 changed it; 0 if unchanged.
UINT g_saved_output_cp = 0;

void restore_output_cp() {
  if (g_saved_output_cp != 0) (void)SetConsoleOutputCP(g_saved_output_cp);
}

bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool stdout_is_console() { return is_console(STD_OUTPUT_HANDLE); }

}  // namespace

bool utf8_to_wide(const char* text, std::wstring* out) {
  out->clear();
  if (*text == '\0') return true;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out->data(), n) != n) {
    out->clear();
    return false;
  }
  out->pop_back();  // the terminator the count included
  return true;
}

std::string wide_to_utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

void platform_start(int* argc, char*** argv) {
  // Text mode would write every "\n" as "\r\n"; the programs' output is the same bytes
  // on every system.
  (void)_setmode(_fileno(stdout), _O_BINARY);
  // The C library leaves a console's stream without a buffer and writes it a byte at a
  // time: slow, and a multibyte character (Shift-JIS, UTF-8) reaches the console in
  // pieces. A full buffer writes it in large blocks; the programs flush it before every
  // question they ask, and it is flushed at exit.
  if (stdout_is_console()) (void)std::setvbuf(stdout, nullptr, _IOFBF, kConsoleBuffer);

  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  // Kept until the process ends, as main's own arguments are.
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  args.clear();
  for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
  (void)LocalFree(wide);
  pointers.clear();
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

bool platform_exists(const char* path) {
  std::wstring wide;
  if (!utf8_to_wide(path, &wide) || wide.empty()) return false;
  // Opening with no access at all follows links and works on devices, as stat does.
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    (void)CloseHandle(h);
    return true;
  }
  // There, but not to be opened by this user or at this moment.
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool platform_entry_exists(const char* path) {
  std::wstring wide;
  if (!utf8_to_wide(path, &wide) || wide.empty()) return false;
  // The attributes of the entry itself: a link is not followed.
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return platform_exists(path);  // a device (NUL) has no attributes of its own
}

bool platform_is_directory(const char* path) {
  std::wstring wide;
  if (!utf8_to_wide(path, &wide) || wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int platform_open_read(const char* path, FileKind* kind) {
  std::wstring wide;
  if (!utf8_to_wide(path, &wide) || wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A directory cannot be opened as a file; say what it is instead.
    const HANDLE dir = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
      errno = EACCES;
      return -1;
    }
    *kind = FileKind::kDirectory;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(dir), _O_RDONLY | _O_BINARY);
    if (fd < 0) (void)CloseHandle(dir);
    return fd;
  }
  // Others may read and write it meanwhile (an emulator with the image loaded).
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      errno = ENOENT;
    } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      errno = EBUSY;  // another program holds it open and lets no one read it
    } else {
      errno = EACCES;
    }
    return -1;
  }
  // Reserved names (AUX, CON, COM1, even as "aux.d88") open the device, and pipes
  // read as streams: neither is a disk image, and reading them may never end.
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      *kind = FileKind::kRegular;
      break;
    case FILE_TYPE_PIPE:
      *kind = FileKind::kFifo;
      break;
    default:
      *kind = FileKind::kDevice;
      break;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) (void)CloseHandle(h);
  return fd;
}

std::FILE* platform_fopen_read(const char* path) {
  FileKind kind;
  const int fd = platform_open_read(path, &kind);
  if (fd < 0) return nullptr;
  if (kind != FileKind::kRegular) {
    (void)_close(fd);
    errno = ESPIPE;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) (void)_close(fd);
  return file;
}

void platform_console_utf8() {
  if (!stdout_is_console()) return;
  const UINT cp = GetConsoleOutputCP();
  if (cp == CP_UTF8 || SetConsoleOutputCP(CP_UTF8) == 0) return;
  // The code page belongs to the console window, which the shell that started the
  // program goes on using.
  g_saved_output_cp = cp;
  (void)std::atexit(restore_output_cp);
}

bool platform_console_closes_at_exit() {
  // A console window that Explorer opened for the program lists the program alone; one
  // that cmd or PowerShell owns lists the shell too. No console at all lists nobody.
  DWORD ids[2];
  if (GetConsoleProcessList(ids, 2) != 1) return false;
  // A program that gave this one a console of its own but reads its output, or feeds its
  // input, through a pipe: nobody reads the window, and a wait for Enter could hold that
  // program up for ever.
  return is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE);
}
