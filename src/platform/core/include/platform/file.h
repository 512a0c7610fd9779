#pragma once
// Files of the class library: the exception family, the file base `CFile` (a disk file) and the
// memory file `CMemFile`. Exceptions are thrown by value and caught by reference.
#include <cstdint>
#include <exception>
#include <string>

// Base of the class library's exceptions.
class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "class library exception"; }
};

// Thrown when a memory block cannot grow (a memory file over a fixed block, or allocation failed).
class CMemoryException : public CException {
 public:
  const char* what() const noexcept override { return "memory exception"; }
};

class CFileException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };
  explicit CFileException(int cause = none, long osError = 0, std::string fileName = {})
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override;

  int m_cause;
  long m_lOsError;  // errno of the failing call, 0 when none
  std::string m_strFileName;
};

// A file. The base class is a disk file over a POSIX descriptor; `CMemFile` overrides the virtual
// operations. Short reads at the end return fewer bytes (the archive turns them into end-of-file);
// failed opens, I/O errors, bad seeks and failed writes throw `CFileException`.
class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile();
  // Opens or throws CFileException.
  CFile(const char* fileName, unsigned openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens a host path. Share flags are accepted and have no effect; text and binary are the same.
  // Returns false on failure and fills *error when given.
  virtual bool Open(const char* fileName, unsigned openFlags, CFileException* error = nullptr);
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  virtual unsigned Read(void* buffer, unsigned count);
  virtual void Write(const void* buffer, unsigned count);
  virtual uint64_t Seek(int64_t offset, unsigned from);
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t newLength);
  virtual void Flush();

  void SeekToBegin() { Seek(0, begin); }
  uint64_t SeekToEnd() { return Seek(0, end); }
  const std::string& GetFilePath() const { return m_path; }
  bool IsOpen() const { return m_fd >= 0; }

 private:
  void CheckOpen() const;
  int m_fd = -1;
  std::string m_path;
};

// A file in one memory block. The block grows in whole steps of the growth size, and to at least
// twice its size each time; a block attached with growth 0 is fixed (writing past it throws CMemoryException). Blocks the file allocates come from
// malloc: the block returned by Detach is released with free().
class CMemFile : public CFile {
 public:
  explicit CMemFile(unsigned growBytes = 1024);
  // Attaches an existing block (see Attach).
  CMemFile(uint8_t* buffer, unsigned bufferSize, unsigned growBytes = 0);
  ~CMemFile() override;

  // With growth 0 the file is the block's bufferSize bytes and cannot grow; otherwise the file
  // starts empty and may grow, moving into a block of its own when it outgrows this one. The
  // attached block stays the caller's.
  void Attach(uint8_t* buffer, unsigned bufferSize, unsigned growBytes = 0);
  // Hands the block over and leaves the file empty (length 0, no block).
  uint8_t* Detach();

  bool Open(const char*, unsigned, CFileException* error = nullptr) override;
  void Close() override;
  void Abort() override;
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  uint64_t Seek(int64_t offset, unsigned from) override;
  uint64_t GetPosition() const override { return m_position; }
  uint64_t GetLength() const override { return m_fileSize; }
  void SetLength(uint64_t newLength) override;
  void Flush() override {}

  // Size of the block behind the file.
  uint64_t GetBufferSize() const { return m_bufferSize; }

 private:
  void Grow(uint64_t newLength);
  void Free();
  uint8_t* m_buffer = nullptr;
  uint64_t m_bufferSize = 0;
  uint64_t m_fileSize = 0;
  uint64_t m_position = 0;
  unsigned m_growBytes;
  bool m_ownsBuffer = true;
};
