// Text-mode append as the platform's C runtime does it: lines end in CR LF,
// and a Ctrl-Z that ends the file is dropped when the file is opened. Each
// write goes out whole or not at all, so a full disk never leaves a torn line
// for the next append to continue.
//
// Only a regular file (a symlink to one included) is appended to: a FIFO
// whose reader stalls would block the writer for ever, and opening a device
// can act on it. Anything else fails to open, as an unwritable file does.
#include "crt.h"
#include "crt_process.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crt_process.h"

struct CRTFILE {
  int fd = -1;
};

namespace {

constexpr char kCtrlZ = 0x1A;

// A handful of slots: the program opens one file at a time, and nothing is
// allocated per line.
CRTFILE g_files[8];

// Read by the close signals' last resort, which must not cut a line short.
std::atomic<bool> g_appending{false};

CRTFILE* TakeSlot() {
  for (CRTFILE& f : g_files)
    if (f.fd < 0) return &f;
  return nullptr;
}

// A write past a file-size limit must fail like a full disk does, not end
// the process with SIGXFSZ; a disposition someone else chose stays.
void KeepFileSizeLimitSilent() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

// Cuts the file back; when even that fails there is nothing more to do.
bool TruncateTo(int fd, off_t size) {
  return ftruncate(fd, size) == 0;
}

void DropFinalCtrlZ(int fd, const struct stat& st) {
  if (st.st_size <= 0) return;
  char last = 0;
  if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == kCtrlZ) TruncateTo(fd, st.st_size - 1);
}

// Writes [data, data + size) with one write; when the kernel takes only part
// of it (a full disk, a file-size limit), removes that part again. A second
// write for the rest could fail in turn and leave a torn line. 0 or -1.
int AppendWhole(int fd, const char* data, std::size_t size) {
  if (size == 0) return 0;
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(size)) return 0;
  if (n > 0) {
    // O_APPEND put our bytes at the end; the offset now sits right after them.
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= n) TruncateTo(fd, end - n);
  }
  return -1;
}

}  // namespace

CRTFILE* CrtOpenAppend(const char* name) {
  // The log's first line ends the start-up: from here on no standard stream
  // may hold a tick.
  kalorvik::crt::EndStartUp();
  if (name == nullptr) return nullptr;
  CRTFILE* file = TakeSlot();
  if (file == nullptr) return nullptr;
  KeepFileSizeLimitSilent();
  // Not even opened when something else is there already; O_NONBLOCK for
  // what takes its place meanwhile, so that the open cannot wait for a reader.
  struct stat st {};
  if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  constexpr int kFlags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(name, O_RDWR | O_CREAT | kFlags, 0666);
  if (fd < 0 && errno == EACCES) fd = open(name, O_WRONLY | kFlags);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  DropFinalCtrlZ(fd, st);
  file->fd = fd;
  return file;
}

int CrtWriteText(CRTFILE* file, const char* text) {
  if (file == nullptr || file->fd < 0 || text == nullptr) return -1;

  // A log line fits on the stack; a longer text gets a heap copy, so that it
  // too goes out in one write.
  char small[512];
  std::size_t length = std::strlen(text);
  std::size_t newlines = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] == '\n') ++newlines;
  std::size_t needed = length + newlines;

  char* out = small;
  if (needed > sizeof small) {
    out = new (std::nothrow) char[needed];
    if (out == nullptr) return -1;
  }
  std::size_t o = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') out[o++] = '\r';
    out[o++] = text[i];
  }
  g_appending = true;
  int rc = AppendWhole(file->fd, out, o);
  g_appending = false;
  if (out != small) delete[] out;
  return rc;
}

namespace kalorvik::crt {
bool AppendInProgress() {
  return g_appending;
}
}  // namespace kalorvik::crt

int CrtClose(CRTFILE* file) {
  if (file == nullptr || file->fd < 0) return -1;
  int rc = close(file->fd);
  file->fd = -1;
  return rc == 0 ? 0 : -1;
}
