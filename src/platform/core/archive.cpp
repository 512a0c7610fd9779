/*
 * Buffered binary archive over a CFile, which either loads or stores according to its mode,
 * through one buffer that is either supplied by the caller or owned. Reads refill the buffer from
 * the file, or go straight to the file for large requests, and writes collect in the buffer until
 * it is full or until Flush or Close sends them out. Strings carry a variable-length length
 * prefix, and a prefix marked as UTF-16 is converted to the single-byte code page on load.
 * Failures are thrown as CArchiveException with the file's path. Close, or the destructor unless
 * bNoFlushOnDelete is set, flushes and detaches the file, while Abort detaches it without
 * flushing.
 */
#include "platform/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ansi.h"

// Values go into the archive in host byte order, so the build refuses big-endian hosts.
static_assert(std::endian::native == std::endian::little, "the archive stores the host's bytes as they are");

const char* CArchiveException::what() const noexcept {
  switch (m_cause) {
    case readOnly: return "archive opened for loading was written to";
    case endOfFile: return "unexpected end of archive";
    case writeOnly: return "archive opened for storing was read from";
    case badIndex: return "bad index in archive";
    case badClass: return "bad class in archive";
    case badSchema: return "bad schema in archive";
    case bufferFull: return "archive buffer full";
    case none: return "no error";
    default: return "archive exception";
  }
}

CArchive::CArchive(CFile* file, unsigned mode, int bufferSize, void* buffer) : m_file(file), m_mode(mode) {
  // The buffer is at least 128 bytes. A null or smaller caller buffer is ignored in favour of an
  // owned one; for example, bufferSize 64 gives an owned 128-byte buffer.
  m_size = static_cast<unsigned>(std::max(bufferSize, 128));
  if (buffer && bufferSize >= 128) {
    m_start = static_cast<uint8_t*>(buffer);
  } else {
    m_own.resize(m_size);
    m_start = m_own.data();
  }
  m_cur = m_start;
  // A loading archive starts empty, so the first read fills it; a storing one starts with the
  // whole buffer as room.
  m_max = IsLoading() ? m_start : m_start + m_size;
}

CArchive::~CArchive() {
  if (m_file && !(m_mode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (...) {
      // A destructor cannot report; callers that care call Close themselves.
    }
  }
}

void CArchive::ThrowArchive(int cause) const {
  throw CArchiveException(cause, m_file ? m_file->GetFilePath() : std::string());
}

void CArchive::FlushStore() {
  if (!m_file) ThrowArchive(CArchiveException::genericException);
  if (m_cur != m_start) {
    unsigned n = static_cast<unsigned>(m_cur - m_start);
    m_cur = m_start;  // emptied even when the write throws, so the destructor does not retry
    m_file->Write(m_start, n);
  }
}

void CArchive::Flush() {
  if (!m_file) return;
  if (IsLoading()) {
    // Unread buffered bytes are given back by seeking the file back by their count. For example,
    // with 100 bytes buffered and 30 consumed, the seek is -70, so the file position matches what
    // was consumed.
    if (m_max != m_cur) m_file->Seek(-static_cast<int64_t>(m_max - m_cur), CFile::current);
    m_cur = m_max = m_start;
  } else {
    FlushStore();
  }
}

uint64_t CArchive::BytesLeft() const {
  if (!m_file || !IsLoading()) return 0;
  const uint64_t length = m_file->GetLength();
  const uint64_t position = m_file->GetPosition();
  // A position past the end counts as nothing left in the file; the unread buffered bytes are
  // added on top.
  const uint64_t inFile = length > position ? length - position : 0;
  return inFile + static_cast<uint64_t>(m_max - m_cur);
}

void CArchive::RequireBytesLeft(uint64_t count, uint64_t bytesEach) const {
  if (count == 0 || bytesEach == 0) return;
  // Dividing instead of multiplying keeps count * bytesEach from overflowing. For example, count
  // 10, bytesEach 8 and 79 bytes left gives 79 / 8 = 9 < 10, which throws.
  if (count > BytesLeft() / bytesEach) ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::Close() {
  if (!m_file) return;
  try {
    Flush();
  } catch (...) {
    // The file is detached even when the flush throws, so the destructor will not flush again.
    m_file = nullptr;
    throw;
  }
  m_file = nullptr;
}

void CArchive::Abort() { m_file = nullptr; }

void CArchive::Fill(unsigned needed) {
  if (!m_file) ThrowArchive(CArchiveException::genericException);
  // Move what is left to the front, then read as much as fits.
  unsigned left = static_cast<unsigned>(m_max - m_cur);
  if (left && m_cur != m_start) std::memmove(m_start, m_cur, left);
  m_cur = m_start;
  m_max = m_start + left;
  while (left < needed) {
    // Reads fill the rest of the buffer until enough bytes are present or the file returns 0.
    unsigned n = m_file->Read(m_max, m_size - left);
    if (n == 0) break;
    left += n;
    m_max += n;
  }
  if (left < needed) ThrowArchive(CArchiveException::endOfFile);
}

unsigned CArchive::Read(void* buffer, unsigned count) {
  if (!IsLoading()) ThrowArchive(CArchiveException::writeOnly);
  if (!m_file) ThrowArchive(CArchiveException::genericException);
  auto* out = static_cast<uint8_t*>(buffer);
  unsigned done = 0;
  while (done < count) {
    unsigned avail = static_cast<unsigned>(m_max - m_cur);
    if (avail == 0) {
      unsigned want = count - done;
      if (want >= m_size) {
        // Large reads go straight to the file, in whole buffers.
        unsigned n = m_file->Read(out + done, want - want % m_size);
        done += n;
        if (n == 0) break;
        continue;
      }
      m_cur = m_max = m_start;
      unsigned n = m_file->Read(m_start, m_size);
      if (n == 0) break;
      m_max = m_start + n;
      avail = n;
    }
    unsigned n = std::min(avail, count - done);
    std::memcpy(out + done, m_cur, n);
    m_cur += n;
    done += n;
  }
  return done;
}

void CArchive::Write(const void* buffer, unsigned count) {
  if (!IsStoring()) ThrowArchive(CArchiveException::readOnly);
  if (!m_file) ThrowArchive(CArchiveException::genericException);
  auto* in = static_cast<const uint8_t*>(buffer);
  while (count) {
    unsigned room = static_cast<unsigned>(m_max - m_cur);
    if (room == 0) {
      FlushStore();
      if (count >= m_size) {
        // After flushing, whole multiples of the buffer size are written directly, and the rest is
        // buffered.
        unsigned n = count - count % m_size;
        m_file->Write(in, n);
        in += n;
        count -= n;
        continue;
      }
      room = m_size;
    }
    unsigned n = std::min(room, count);
    std::memcpy(m_cur, in, n);
    m_cur += n;
    in += n;
    count -= n;
  }
}

void CArchive::ReadExact(void* buffer, uint64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count) {
    // Chunks of at most 2^30 bytes fit in unsigned; any short read throws endOfFile.
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(count, 1u << 30));
    if (Read(out, chunk) != chunk) ThrowArchive(CArchiveException::endOfFile);
    out += chunk;
    count -= chunk;
  }
}

// ---------------------------------------------------------------- strings

uint64_t CArchive::ReadStringLength(bool& wide) {
  // One byte below 0xFF, otherwise 0xFF and a uint16. 0xFFFE marks UTF-16 and restarts the prefix,
  // 0xFFFF escapes to a uint32, and 0xFFFFFFFF escapes to a uint64. For example, 300 reads from FF
  // 2C 01.
  wide = false;
  uint8_t b;
  *this >> b;
  if (b < 0xFF) return b;
  uint16_t w;
  *this >> w;
  if (w == 0xFFFE) {
    // UTF-16 text: the length prefix starts over.
    wide = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  uint64_t q;
  *this >> q;
  return q;
}

void CArchive::WriteStringLength(uint64_t length) {
  // No UTF-16 marker is ever written; from 0xFFFE up the 0xFFFF escape is used, so 0xFFFE becomes
  // FF, FF FF, FE FF 00 00.
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF);
    if (length < 0xFFFFFFFFu) {
      *this << static_cast<uint32_t>(length);
    } else {
      *this << static_cast<uint32_t>(0xFFFFFFFFu) << static_cast<uint64_t>(length);
    }
  }
}

CArchive& CArchive::operator<<(const std::string& s) {
  if (!IsStoring()) ThrowArchive(CArchiveException::readOnly);
  WriteStringLength(s.size());
  const char* p = s.data();
  uint64_t left = s.size();
  while (left) {
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(left, 1u << 30));
    Write(p, chunk);
    p += chunk;
    left -= chunk;
  }
  return *this;
}

CArchive& CArchive::operator<<(const char* s) { return *this << std::string(s ? s : ""); }

CArchive& CArchive::operator>>(std::string& s) {
  if (!IsLoading()) ThrowArchive(CArchiveException::writeOnly);
  bool wide;
  uint64_t length = ReadStringLength(wide);
  // A wide length counts 16-bit units, doubled into bytes; the bound keeps the doubling from
  // overflowing.
  if (wide && length > (UINT64_MAX >> 1)) ThrowArchive(CArchiveException::endOfFile);
  uint64_t bytes = wide ? length * 2 : length;
  // Read in steps, so that a damaged length runs into the end of the data before it can ask for
  // an absurd amount of memory.
  std::string raw;
  constexpr uint64_t kStep = 1u << 20;
  while (raw.size() < bytes) {
    size_t old = raw.size();
    // Each step is at least 1 MiB and otherwise as large as what is already read. For example, 5
    // MiB goes in steps of 1, 1, 2 and 1 MiB.
    size_t n = static_cast<size_t>(std::min<uint64_t>(bytes - old, std::max<uint64_t>(kStep, old)));
    raw.resize(old + n);
    ReadExact(raw.data() + old, n);
  }
  if (!wide) {
    s = std::move(raw);
    return *this;
  }
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), raw.data(), bytes);
  // UTF-16 text is stored in the code page, with '?' for units it cannot hold.
  s = plat::AnsiFromUtf16(text);
  return *this;
}

CArchive& CArchive::operator>>(bool& v) {
  uint8_t b;
  *this >> b;
  v = b != 0;
  return *this;
}
