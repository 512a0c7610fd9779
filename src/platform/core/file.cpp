/*
 * Implements CFile over POSIX file descriptors and CMemFile over a heap block, both throwing
 * CFileException whose cause is mapped from errno. A CFile is open exactly while m_fd is not
 * negative; every operation except Open, Close and Abort first calls CheckOpen and throws
 * invalidFile on a closed file. CMemFile keeps a buffer size, a file size and a position; reads
 * stop at the file size, and writes grow the buffer by whole steps of m_growBytes, taking
 * ownership of a caller's block by copying it out.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Any errno not listed becomes genericException; the raw errno is still kept in the exception.
int CauseFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBADF:
      return CFileException::accessDenied;
    case EMFILE:
    case ENFILE:
      return CFileException::tooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CFileException::diskFull;
    case EBUSY:
    case ETXTBSY:
      return CFileException::sharingViolation;
    case EIO:
      return CFileException::hardIO;
    case EINVAL:
      return CFileException::badSeek;
    default:
      return CFileException::genericException;
  }
}

[[noreturn]] void ThrowErrno(int err, const std::string& path) { throw CFileException(CauseFromErrno(err), err, path); }

}  // namespace

const char* CFileException::what() const noexcept {
  switch (m_cause) {
    case fileNotFound: return "file not found";
    case badPath: return "bad path";
    case tooManyOpenFiles: return "too many open files";
    case accessDenied: return "access denied";
    case invalidFile: return "invalid file";
    case badSeek: return "bad seek";
    case hardIO: return "hardware I/O error";
    case sharingViolation: return "sharing violation";
    case diskFull: return "disk full";
    case endOfFile: return "end of file";
    case none: return "no error";
    default: return "file exception";
  }
}

// ---------------------------------------------------------------- disk file

CFile::CFile() = default;

// Throws the exception that Open filled in, so a constructed object is always open.
CFile::CFile(const char* fileName, unsigned openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
  // Closes without reporting errors, unlike Close.
  if (m_fd >= 0) ::close(m_fd);
}

bool CFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  // An already open file is dropped without error before reopening.
  if (m_fd >= 0) Abort();
  m_path = fileName ? fileName : "";
  int flags = O_CLOEXEC;
  // The two low bits choose the access mode; a value that matches none of the three modes fails
  // with EINVAL before anything is opened.
  switch (openFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default:
      if (error) *error = CFileException(CFileException::genericException, EINVAL, m_path);
      return false;
  }
  if (openFlags & modeCreate) {
    flags |= O_CREAT;
    // modeCreate alone truncates an existing file; modeNoTruncate keeps its contents.
    if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  // An empty path fails as not found without calling open.
  int fd = m_path.empty() ? (errno = ENOENT, -1) : ::open(m_path.c_str(), flags, 0666);
  if (fd >= 0) {
    // Windows refuses to open a folder as a file; so do we.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    int err = errno;
    int cause = CauseFromErrno(err);
    if (err == ENOENT) {
      // As on Windows: a missing folder on the way is a bad path, a missing file is not found.
      size_t slash = m_path.find_last_of('/');
      // For example "a/b.txt" checks "a", "b.txt" checks ".", and "/b" checks "/".
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
      struct stat st;
      // A parent that is missing or is not a folder turns the cause into badPath.
      if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) cause = CFileException::badPath;
    }
    if (error) *error = CFileException(cause, err, m_path);
    return false;
  }
  m_fd = fd;
  return true;
}

void CFile::CheckOpen() const {
  if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_path);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Marked closed before closing, so the object is closed even when the call below throws; EINTR
  // is neither reported nor retried.
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, m_path);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

unsigned CFile::Read(void* buffer, unsigned count) {
  CheckOpen();
  auto* p = static_cast<char*>(buffer);
  unsigned done = 0;
  // Loops over partial reads and retries on EINTR; returns fewer than count bytes only at end of
  // file.
  while (done < count) {
    ssize_t n = ::read(m_fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_path);
    }
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, unsigned count) {
  CheckOpen();
  auto* p = static_cast<const char*>(buffer);
  unsigned done = 0;
  while (done < count) {
    ssize_t n = ::write(m_fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_path);
    }
    // A write that accepts no bytes is reported as disk full rather than looping forever.
    if (n == 0) ThrowErrno(ENOSPC, m_path);
    done += static_cast<unsigned>(n);
  }
}

uint64_t CFile::Seek(int64_t offset, unsigned from) {
  CheckOpen();
  // Any from value other than current or end seeks from the start.
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(m_fd, offset, whence);
  if (r < 0) throw CFileException(CFileException::badSeek, errno, m_path);
  return static_cast<uint64_t>(r);
}

uint64_t CFile::GetPosition() const {
  CheckOpen();
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) ThrowErrno(errno, m_path);
  return static_cast<uint64_t>(r);
}

uint64_t CFile::GetLength() const {
  CheckOpen();
  struct stat st;
  if (::fstat(m_fd, &st) != 0) ThrowErrno(errno, m_path);
  return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t newLength) {
  CheckOpen();
  if (::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno, m_path);
}

void CFile::Flush() {
  CheckOpen();
  // EINVAL and EROFS mean the descriptor cannot be synced, and are not reported.
  if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno, m_path);
}

// ---------------------------------------------------------------- memory file

CMemFile::CMemFile(unsigned growBytes) : m_growBytes(growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, unsigned bufferSize, unsigned growBytes) : m_growBytes(growBytes) {
  // The attached buffer is not owned by the object and is never freed by it.
  Attach(buffer, bufferSize, growBytes);
}

CMemFile::~CMemFile() { Free(); }

void CMemFile::Free() {
  if (m_ownsBuffer) std::free(m_buffer);
  m_buffer = nullptr;
  m_bufferSize = m_fileSize = m_position = 0;
  // Back to an empty block that the object owns.
  m_ownsBuffer = true;
}

void CMemFile::Attach(uint8_t* buffer, unsigned bufferSize, unsigned growBytes) {
  Free();
  m_buffer = buffer;
  m_bufferSize = buffer ? bufferSize : 0;
  m_growBytes = growBytes;
  // With growBytes 0 the block cannot grow, so the whole buffer counts as file data; otherwise the
  // file starts empty.
  m_fileSize = growBytes == 0 ? m_bufferSize : 0;
  m_ownsBuffer = false;
}

// The caller gets the block and the object no longer frees it; the object is left empty.
uint8_t* CMemFile::Detach() {
  uint8_t* block = m_buffer;
  m_buffer = nullptr;
  m_ownsBuffer = true;
  m_bufferSize = m_fileSize = m_position = 0;
  return block;
}

// A memory file has no name to open, so this always fails.
bool CMemFile::Open(const char*, unsigned, CFileException* error) {
  if (error) *error = CFileException(CFileException::genericException, 0, {});
  return false;
}

void CMemFile::Close() { Free(); }
void CMemFile::Abort() { Free(); }

void CMemFile::Grow(uint64_t newLength) {
  if (newLength <= m_bufferSize) return;
  // A fixed-size block cannot grow past its size.
  if (m_growBytes == 0) throw CMemoryException();
  // Whole growth steps, and at least double the block: a file written in small pieces is copied
  // a logarithmic number of times, not once per step.
  uint64_t steps = (newLength - m_bufferSize + m_growBytes - 1) / m_growBytes;
  const uint64_t needed = m_bufferSize + steps * m_growBytes;
  // For example with a buffer of 4096, steps of 1024 and a new length of 4100: steps 1, needed
  // 5120, size max(5120, 8192) = 8192.
  uint64_t size = std::max(needed, m_bufferSize * 2);
  uint8_t* block;
  if (m_ownsBuffer) {
    block = static_cast<uint8_t*>(std::realloc(m_buffer, size));
    // If the doubled size cannot be allocated, the exact size is tried once before failing.
    if (!block && size > needed) block = static_cast<uint8_t*>(std::realloc(m_buffer, size = needed));
    if (!block) throw CMemoryException();
  } else {
    block = static_cast<uint8_t*>(std::malloc(size));
    if (!block && size > needed) block = static_cast<uint8_t*>(std::malloc(size = needed));
    if (!block) throw CMemoryException();
    // A caller's block is copied out and left untouched; from here on the object owns the new one.
    if (m_fileSize) std::memcpy(block, m_buffer, m_fileSize);
    m_ownsBuffer = true;
  }
  m_buffer = block;
  m_bufferSize = size;
}

unsigned CMemFile::Read(void* buffer, unsigned count) {
  // A position at or past the end reads nothing.
  if (m_position >= m_fileSize || count == 0) return 0;
  uint64_t n = std::min<uint64_t>(count, m_fileSize - m_position);
  std::memcpy(buffer, m_buffer + m_position, n);
  m_position += n;
  return static_cast<unsigned>(n);
}

void CMemFile::Write(const void* buffer, unsigned count) {
  // A zero-byte write neither grows the file nor fills a gap.
  if (count == 0) return;
  uint64_t endPos = m_position + count;
  Grow(endPos);
  // A write after a seek past the end leaves zeros in the gap.
  if (m_position > m_fileSize) std::memset(m_buffer + m_fileSize, 0, m_position - m_fileSize);
  std::memcpy(m_buffer + m_position, buffer, count);
  m_position = endPos;
  if (endPos > m_fileSize) m_fileSize = endPos;
}

uint64_t CMemFile::Seek(int64_t offset, unsigned from) {
  int64_t base = from == current ? static_cast<int64_t>(m_position)
                 : from == end   ? static_cast<int64_t>(m_fileSize)
                                 : 0;
  int64_t pos = base + offset;
  // The position may go past the end; nothing grows until a write.
  if (pos < 0) throw CFileException(CFileException::badSeek, EINVAL, {});
  m_position = static_cast<uint64_t>(pos);
  return m_position;
}

void CMemFile::SetLength(uint64_t newLength) {
  if (newLength > m_bufferSize) Grow(newLength);
  // Extended bytes are zeroed, since grown memory is uninitialized.
  if (newLength > m_fileSize) std::memset(m_buffer + m_fileSize, 0, newLength - m_fileSize);
  m_fileSize = newLength;
  // The position is pulled back when the file is cut below it.
  if (m_position > newLength) m_position = newLength;
}
