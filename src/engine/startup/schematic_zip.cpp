/*
 * Loads and stores schematic archives through an in-memory file that may hold a zip. On loading,
 * the constructor or FromZipFile unzips entry 0 into m_memFile with minizip, fed either by the
 * MemZip callbacks over caller bytes or by the zip file itself. UnzipFirstEntry checks method,
 * encryption, declared size, length and checksum before the CArchive reads the plain bytes. On
 * storing, the CArchive writes into m_memFile, and Close zips those bytes in memory with the same
 * callbacks and writes the smaller of zip and plain into the target. The archive is built only
 * after m_memFile is filled and rewound.
 */
#include "engine/schematic_zip.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A zip held in memory, for minizip's file-function callbacks: read-only over caller bytes, or
// writable into a growing vector.
struct MemZip {
  // data and size describe a read-only zip; setting out makes the zip writable, with out's size as
  // its size. pos is shared by reads, writes and seeks.
  const unsigned char* data = nullptr;
  std::vector<unsigned char>* out = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;

  std::size_t Size() const { return out ? out->size() : size; }
  const unsigned char* Bytes() const { return out ? out->data() : data; }
};

// minizip passes the MemZip pointer in as the file name; returning it makes it the stream that
// every other callback receives.
voidpf MemOpen(voidpf, const void* name, int) { return const_cast<void*>(name); }

uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<MemZip*>(stream);
  const std::size_t total = m->Size();
  if (m->pos >= total) return 0;
  // Copies what is left, capped at the request: total 100, pos 90 and a request of 64 copy 10
  // bytes and leave pos at 100.
  const std::size_t n = std::min<std::size_t>(size, total - m->pos);
  std::memcpy(buf, m->Bytes() + m->pos, n);
  m->pos += n;
  return static_cast<uLong>(n);
}

uLong MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* m = static_cast<MemZip*>(stream);
  if (!m->out) return 0;
  // Writing past the end grows the vector. A gap left by an earlier seek past the end is filled
  // with zeros by resize: size 10, pos 12 and a 4-byte write give size 16, with bytes 10 and 11
  // zero.
  if (m->pos + size > m->out->size()) m->out->resize(m->pos + size);
  std::memcpy(m->out->data() + m->pos, buf, size);
  m->pos += size;
  return size;
}

ZPOS64_T MemTell(voidpf, voidpf stream) { return static_cast<MemZip*>(stream)->pos; }

long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<MemZip*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = m->Size(); break;
    default: return -1;
  }
  // Refuses an offset whose sum with base would wrap around 64 bits.
  if (offset > ~ZPOS64_T{0} - base) return -1;
  const ZPOS64_T target = base + offset;
  // A read-only zip cannot be positioned past its end; a zip being written grows on the next write.
  if (!m->out && target > m->size) return -1;
  m->pos = static_cast<std::size_t>(target);
  return 0;
}

// There is nothing to release: the MemZip and its bytes belong to the caller.
int MemClose(voidpf, voidpf) { return 0; }
int MemError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def MemFunctions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = MemOpen;
  f.zread_file = MemRead;
  f.zwrite_file = MemWrite;
  f.ztell64_file = MemTell;
  f.zseek64_file = MemSeek;
  f.zclose_file = MemClose;
  f.zerror_file = MemError;
  f.opaque = nullptr;
  return f;
}

// Unzips entry 0 of an open zip into out; an empty string when that worked, else why not.
// Only stored (0) and deflate (8) entries without encryption are read. The entry's bytes are taken
// raw and inflated here, so that the declared size bounds what is written: an entry declared
// larger than sizeLimit is refused before anything is read, and one that inflates past its
// declared size (or stops short of it) is refused as soon as that shows.
std::string UnzipFirstEntry(unzFile zip, CMemFile& out, int64_t sizeLimit) {
  // Entry 0 is taken whatever its name.
  if (unzGoToFirstFile(zip) != UNZ_OK) return "The zipped schematic is damaged";
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return "The zipped schematic is damaged";
  // Bit 0 of the general-purpose flag marks an encrypted entry.
  if (info.flag & 1) return "The zipped schematic is encrypted";
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    return "The zipped schematic uses compression method " + std::to_string(info.compression_method) +
           " (only 0, stored, and 8, deflate, are read)";
  // A negative limit becomes 0, and any limit is capped at INT32_MAX: 5,000,000,000 acts as
  // 2,147,483,647.
  const uint64_t limit = static_cast<uint64_t>(std::clamp<int64_t>(sizeLimit, 0, INT32_MAX));
  if (info.uncompressed_size > limit)
    return "The zipped schematic declares " + std::to_string(info.uncompressed_size) +
           " bytes, more than the limit of " + std::to_string(limit);
  int method = 0, level = 0;
  // The last argument 1 opens the entry raw, so minizip hands over the stored bytes without
  // inflating or checking them; the inflate and the checks below do that work.
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return "The zipped schematic is damaged";
  const bool deflated = info.compression_method == Z_DEFLATED;
  const uint64_t declared = info.uncompressed_size;
  std::unique_ptr<unsigned char[]> in(new unsigned char[CSchematicZipArchive::kChunkSize]);
  std::unique_ptr<unsigned char[]> plain(deflated ? new unsigned char[CSchematicZipArchive::kChunkSize] : nullptr);
  z_stream inflater{};
  // -MAX_WBITS selects raw deflate without a zlib header, the form zip entries use.
  if (deflated && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) {
    unzCloseCurrentFile(zip);
    return "The zipped schematic is damaged";
  }
  std::string error;
  uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  // Appends n plain bytes, refusing any beyond the declared size.
  auto append = [&](const unsigned char* bytes, uint64_t n) {
    // Written as n > declared - total so that it cannot overflow, since total never exceeds
    // declared. With declared 100 and total 90, an n of 20 is refused.
    if (n > declared - total) {
      error = "The zipped schematic inflates past its declared size of " + std::to_string(declared) + " bytes";
      return false;
    }
    total += n;
    crc = crc32(crc, bytes, static_cast<uInt>(n));
    out.Write(bytes, static_cast<unsigned>(n));
    return true;
  };
  bool ended = false;  // the deflate stream reached its end
  while (error.empty() && !ended) {
    // Stored entries go straight to append chunk by chunk. Deflated ones fetch raw input only once
    // the inflater has used up the previous chunk.
    if (!deflated || inflater.avail_in == 0) {
      const int n = unzReadCurrentFile(zip, in.get(), CSchematicZipArchive::kChunkSize);
      if (n < 0) error = "The zipped schematic is damaged";
      // 0 means the raw bytes ran out; for a deflate stream that has not ended, the check after
      // the loop treats this as cut short.
      if (n <= 0) break;
      if (!deflated) {
        // A refusal sets error, which ends the loop at the while test.
        append(in.get(), static_cast<unsigned>(n));
        continue;
      }
      inflater.next_in = in.get();
      inflater.avail_in = static_cast<uInt>(n);
    }
    inflater.next_out = plain.get();
    inflater.avail_out = CSchematicZipArchive::kChunkSize;
    // Each pass fills at most one plain buffer, so a chunk that inflates past kChunkSize takes
    // several passes before more input is read.
    const int r = inflate(&inflater, Z_NO_FLUSH);
    // Z_BUF_ERROR with no input left only means more input is needed, which the next pass reads.
    if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && inflater.avail_in == 0)) {
      error = "The zipped schematic is damaged";
      break;
    }
    ended = r == Z_STREAM_END;
    append(plain.get(), CSchematicZipArchive::kChunkSize - inflater.avail_out);
  }
  if (deflated && error.empty() && !ended) error = "The zipped schematic is damaged";  // cut short
  if (deflated) inflateEnd(&inflater);
  unzCloseCurrentFile(zip);
  if (!error.empty()) return error;
  // Even a cleanly ended stream is refused when it gave fewer bytes than declared or its CRC-32
  // differs from the zip's.
  if (total != declared || crc != info.crc) return "The zipped schematic is damaged";
  return {};
}

}  // namespace

// Sets up the members only; the public constructor and FromZipFile fill m_memFile and then build
// the archive.
CSchematicZipArchive::CSchematicZipArchive(const std::string& path, CFile* stream, bool loading, int64_t sizeLimit)
    : m_zipPath(path), m_loading(loading), m_sizeLimit(sizeLimit), m_memFile(kGrowBytes), m_target(stream) {}

CSchematicZipArchive::CSchematicZipArchive(CFile* stream, bool loading, int64_t sizeLimit)
    : CSchematicZipArchive(std::string(), stream, loading, sizeLimit) {
  if (m_loading && stream) {
    const uint64_t length = stream->GetLength();
    const uint64_t pos = stream->GetPosition();
    const uint64_t n = length > pos ? length - pos : 0;
    // The read count must fit in an int32, so a longer zip is refused before anything is
    // allocated.
    if (n > static_cast<uint64_t>(INT32_MAX)) {
      m_loadError = "The zipped schematic is larger than 2 GB";
    } else if (n > 0) {
      std::vector<unsigned char> zip(static_cast<std::size_t>(n));
      const unsigned got = stream->Read(zip.data(), static_cast<unsigned>(n));
      // Only the bytes actually read are unzipped, which may be fewer than n.
      UnzipBytes(zip.data(), got);
    } else {
      m_loadError = "The zipped schematic is empty";
    }
  }
  // Rewinding after unzipping lets a loading archive start at the first plain byte.
  m_memFile.SeekToBegin();
  m_archive = std::make_unique<CArchive>(&m_memFile, m_loading ? CArchive::load : CArchive::store, 4096);
}

std::unique_ptr<CSchematicZipArchive> CSchematicZipArchive::FromZipFile(const std::string& path, bool loading,
                                                                        int64_t sizeLimit) {
  std::unique_ptr<CSchematicZipArchive> z(new CSchematicZipArchive(path, nullptr, loading, sizeLimit));
  if (loading) z->UnzipFile(path);
  z->m_memFile.SeekToBegin();
  z->m_archive = std::make_unique<CArchive>(&z->m_memFile, loading ? CArchive::load : CArchive::store, 4096);
  return z;
}

void CSchematicZipArchive::UnzipBytes(const unsigned char* bytes, std::size_t size) {
  MemZip mem;
  mem.data = bytes;
  mem.size = size;
  zlib_filefunc64_def functions = MemFunctions();
  // mem lives only for this call, which is enough because Unzip closes the zip before returning.
  unzFile zip = unzOpen2_64(&mem, &functions);
  Unzip(zip);
}

void CSchematicZipArchive::UnzipFile(const std::string& path) { Unzip(unzOpen64(path.c_str())); }

void CSchematicZipArchive::Unzip(void* zip) {
  // Null means minizip could not open the bytes or the file as a zip.
  if (!zip) {
    m_loadError = "The zipped schematic is damaged";
    return;
  }
  m_loadError = UnzipFirstEntry(static_cast<unzFile>(zip), m_memFile, m_sizeLimit);
  // A refused zip leaves nothing behind: the archive read that follows meets end-of-file.
  if (!m_loadError.empty()) m_memFile.SetLength(0);
  unzClose(static_cast<unzFile>(zip));
}

CSchematicZipArchive::~CSchematicZipArchive() {
  try {
    Close();
  } catch (...) {
  }
}

void CSchematicZipArchive::Close() {
  // An explicit Close followed by the destructor does the work only once.
  if (m_closed) return;
  m_closed = true;
  if (m_loading) {
    m_archive->Abort();
    return;
  }
  // Closing flushes the archive's buffered bytes into m_memFile; this must come before its length
  // is read.
  m_archive->Close();
  if (!m_target) return;
  const uint64_t n = m_memFile.GetLength();
  std::vector<unsigned char> plain(static_cast<std::size_t>(n));
  m_memFile.SeekToBegin();
  if (n) m_memFile.Read(plain.data(), static_cast<unsigned>(n));

  std::vector<unsigned char> zipped;
  zipped.reserve(static_cast<std::size_t>(n));
  bool zipOk = false;
  {
    MemZip mem;
    mem.out = &zipped;
    zlib_filefunc64_def functions = MemFunctions();
    zipFile zip = zipOpen2_64(&mem, APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip) {
      zip_fileinfo info{};
      // The entry gets the fixed date of 1 January 1980 instead of the current time.
      info.tmz_date.tm_year = 1980;
      info.tmz_date.tm_mday = 1;
      zipOk = zipOpenNewFileInZip(zip, kEntryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION) == ZIP_OK;
      if (zipOk && n) zipOk = zipWriteInFileInZip(zip, plain.data(), static_cast<unsigned>(n)) == ZIP_OK;
      if (zipOk) zipOk = zipCloseFileInZip(zip) == ZIP_OK;
      // zipClose writes the central directory, so its failure spoils the zip even when the entry
      // itself was written.
      if (zipClose(zip, nullptr) != ZIP_OK) zipOk = false;
    }
  }
  // The zip must be strictly smaller: a 1,000-byte schematic that zips to 1,000 bytes or more is
  // stored plain. A failed zip also falls back to the plain bytes.
  const bool useZip = zipOk && zipped.size() < n;
  const std::vector<unsigned char>& result = useZip ? zipped : plain;
  // Truncating first leaves nothing of the target's old contents past the result.
  m_target->SetLength(0);
  m_target->SeekToBegin();
  if (!result.empty()) m_target->Write(result.data(), static_cast<unsigned>(result.size()));
}
