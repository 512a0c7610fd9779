#pragma once
// The class library's archive: a buffered, little-endian reader or writer over any CFile.
//
// Strings are 8-bit Windows-1252 texts with a length prefix and no terminator:
//   length < 255           one byte
//   length < 0xFFFE        0xFF, then a uint16
//   otherwise              0xFF, 0xFFFF, then a uint32 (0xFFFFFFFF then a uint64 beyond that)
// A uint16 of 0xFFFE after the first 0xFF marks a UTF-16 string: its length prefix (in UTF-16
// units) follows again in the same form. It is read (and converted to Windows-1252) but never
// written.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

class CArchiveException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    readOnly = 2,   // writing to an archive opened for loading
    endOfFile = 3,  // reading beyond the data
    writeOnly = 4,  // reading from an archive opened for storing
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
    bufferFull = 8,
  };
  explicit CArchiveException(int cause = none, std::string fileName = {})
      : m_cause(cause), m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override;

  int m_cause;
  std::string m_strFileName;
};

class CArchive {
 public:
  enum Mode : unsigned { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // The file must outlive the archive. bufferSize below 128 is raised to 128; a caller's buffer is
  // used only when it has at least 128 bytes.
  CArchive(CFile* file, unsigned mode, int bufferSize = 4096, void* buffer = nullptr);
  // Closes (flushing a storing archive) unless bNoFlushOnDelete was given or Close/Abort ran.
  // Errors while closing here are swallowed: call Close to see them.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return (m_mode & load) != 0; }
  bool IsStoring() const { return (m_mode & load) == 0; }
  bool IsBufferEmpty() const { return m_cur == m_max; }
  CFile* GetFile() const { return m_file; }

  // Reads up to count bytes; returns how many were there (fewer at the end, never throws for that).
  unsigned Read(void* buffer, unsigned count);
  void Write(const void* buffer, unsigned count);
  // Storing: writes the buffer to the file. Loading: puts the file back to the archive's read
  // position (the buffer's unread bytes are given back) and empties the buffer.
  void Flush();
  // Loading: the bytes between the read position and the end of the file (buffered ones included).
  uint64_t BytesLeft() const;
  // Loading: refuses, with the end-of-file error, `count` items of `bytesEach` bytes that the bytes
  // left cannot hold. Readers call it with a count from the file before allocating for it.
  void RequireBytesLeft(uint64_t count, uint64_t bytesEach) const;
  // Flushes and detaches from the file.
  void Close();
  // Detaches without flushing or throwing.
  void Abort();

  // Exact reads: a short read throws CArchiveException::endOfFile.
  CArchive& operator<<(bool v) { return Put<uint8_t>(v ? 1 : 0); }
  CArchive& operator<<(char v) { return Put(v); }
  CArchive& operator<<(signed char v) { return Put(v); }
  CArchive& operator<<(unsigned char v) { return Put(v); }
  CArchive& operator<<(int16_t v) { return Put(v); }
  CArchive& operator<<(uint16_t v) { return Put(v); }
  CArchive& operator<<(int32_t v) { return Put(v); }
  CArchive& operator<<(uint32_t v) { return Put(v); }
  CArchive& operator<<(long v) { return Put(static_cast<int64_t>(v)); }
  CArchive& operator<<(unsigned long v) { return Put(static_cast<uint64_t>(v)); }
  CArchive& operator<<(long long v) { return Put(static_cast<int64_t>(v)); }
  CArchive& operator<<(unsigned long long v) { return Put(static_cast<uint64_t>(v)); }
  CArchive& operator<<(float v) { return Put(v); }
  CArchive& operator<<(double v) { return Put(v); }
  CArchive& operator<<(const std::string& s);
  CArchive& operator<<(const char* s);
  // Wide characters have no stored form here (they would silently widen to 4 bytes).
  CArchive& operator<<(wchar_t) = delete;
  CArchive& operator<<(char16_t) = delete;
  CArchive& operator<<(char32_t) = delete;

  CArchive& operator>>(bool& v);
  CArchive& operator>>(char& v) { return Get(v); }
  CArchive& operator>>(signed char& v) { return Get(v); }
  CArchive& operator>>(unsigned char& v) { return Get(v); }
  CArchive& operator>>(int16_t& v) { return Get(v); }
  CArchive& operator>>(uint16_t& v) { return Get(v); }
  CArchive& operator>>(int32_t& v) { return Get(v); }
  CArchive& operator>>(uint32_t& v) { return Get(v); }
  CArchive& operator>>(long& v) { return GetAs<int64_t>(v); }
  CArchive& operator>>(unsigned long& v) { return GetAs<uint64_t>(v); }
  CArchive& operator>>(long long& v) { return GetAs<int64_t>(v); }
  CArchive& operator>>(unsigned long long& v) { return GetAs<uint64_t>(v); }
  CArchive& operator>>(float& v) { return Get(v); }
  CArchive& operator>>(double& v) { return Get(v); }
  CArchive& operator>>(std::string& s);

 private:
  template <class T>
  CArchive& Put(T v) {
    static_assert(sizeof(T) <= 8);
    if (!IsStoring()) ThrowArchive(CArchiveException::readOnly);
    if (m_max - m_cur < static_cast<long>(sizeof(T))) FlushStore();
    __builtin_memcpy(m_cur, &v, sizeof(T));  // little-endian host: the bytes as stored
    m_cur += sizeof(T);
    return *this;
  }
  template <class T>
  CArchive& Get(T& v) {
    if (!IsLoading()) ThrowArchive(CArchiveException::writeOnly);
    if (m_max - m_cur < static_cast<long>(sizeof(T))) Fill(sizeof(T));
    __builtin_memcpy(&v, m_cur, sizeof(T));
    m_cur += sizeof(T);
    return *this;
  }
  template <class W, class T>
  CArchive& GetAs(T& v) {
    W w;
    Get(w);
    v = static_cast<T>(w);
    return *this;
  }
  [[noreturn]] void ThrowArchive(int cause) const;
  void FlushStore();
  // Makes at least `needed` bytes available in the buffer or throws end-of-file.
  void Fill(unsigned needed);
  void ReadExact(void* buffer, uint64_t count);
  uint64_t ReadStringLength(bool& wide);
  void WriteStringLength(uint64_t length);

  CFile* m_file;
  unsigned m_mode;
  std::vector<uint8_t> m_own;
  uint8_t* m_start;
  uint8_t* m_cur;  // loading: next byte to read; storing: next free byte
  uint8_t* m_max;  // loading: end of the buffered data; storing: end of the buffer
  unsigned m_size;
};
