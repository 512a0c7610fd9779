#include "engine/schematic_zip.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A zip held in memory, for minizip's file-function callbacks: read-only over caller bytes, or
// writable into a growing vector.
struct MemZip {
  const unsigned char* data = nullptr;
  std::vector<unsigned char>* out = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;

  std::size_t Size() const { return out ? out->size() : size; }
  const unsigned char* Bytes() const { return out ? out->data() : data; }
};

voidpf MemOpen(voidpf, const void* name, int) { return const_cast<void*>(name); }

uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<MemZip*>(stream);
  const std::size_t total = m->Size();
  if (m->pos >= total) return 0;
  const std::size_t n = std::min<std::size_t>(size, total - m->pos);
  std::memcpy(buf, m->Bytes() + m->pos, n);
  m->pos += n;
  return static_cast<uLong>(n);
}

uLong MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* m = static_cast<MemZip*>(stream);
  if (!m->out) return 0;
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
  if (offset > ~ZPOS64_T{0} - base) return -1;
  const ZPOS64_T target = base + offset;
  // A read-only zip cannot be positioned past its end; a zip being written grows on the next write.
  if (!m->out && target > m->size) return -1;
  m->pos = static_cast<std::size_t>(target);
  return 0;
}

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

// Unzips entry 0 of an open zip into out. False on any error (a damaged entry, a wrong
// checksum, or more than the 2 GB an archive can hold).
bool UnzipFirstEntry(unzFile zip, CMemFile& out) {
  if (unzGoToFirstFile(zip) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[CSchematicZipArchive::kChunkSize]);
  bool ok = true;
  uint64_t total = 0;
  for (;;) {
    const int n = unzReadCurrentFile(zip, chunk.get(), CSchematicZipArchive::kChunkSize);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<unsigned>(n);
    if (total > static_cast<uint64_t>(INT32_MAX)) {
      ok = false;
      break;
    }
    out.Write(chunk.get(), static_cast<unsigned>(n));
  }
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // also a checksum mismatch
  return ok;
}

}  // namespace

CSchematicZipArchive::CSchematicZipArchive(const std::string& path, CFile* stream, bool loading)
    : m_zipPath(path), m_loading(loading), m_memFile(kGrowBytes), m_target(stream) {}

CSchematicZipArchive::CSchematicZipArchive(CFile* stream, bool loading)
    : CSchematicZipArchive(std::string(), stream, loading) {
  if (m_loading && stream) {
    const uint64_t length = stream->GetLength();
    const uint64_t pos = stream->GetPosition();
    const uint64_t n = length > pos ? length - pos : 0;
    if (n > 0 && n <= static_cast<uint64_t>(INT32_MAX)) {
      std::vector<unsigned char> zip(static_cast<std::size_t>(n));
      const unsigned got = stream->Read(zip.data(), static_cast<unsigned>(n));
      UnzipBytes(zip.data(), got);
    }
  }
  m_memFile.SeekToBegin();
  m_archive = std::make_unique<CArchive>(&m_memFile, m_loading ? CArchive::load : CArchive::store, 4096);
}

std::unique_ptr<CSchematicZipArchive> CSchematicZipArchive::FromZipFile(const std::string& path, bool loading) {
  std::unique_ptr<CSchematicZipArchive> z(new CSchematicZipArchive(path, nullptr, loading));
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
  unzFile zip = unzOpen2_64(&mem, &functions);
  if (!zip) return;
  // A damaged zip leaves nothing behind: the archive read that follows meets end-of-file.
  if (!UnzipFirstEntry(zip, m_memFile)) m_memFile.SetLength(0);
  unzClose(zip);
}

void CSchematicZipArchive::UnzipFile(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return;
  if (!UnzipFirstEntry(zip, m_memFile)) m_memFile.SetLength(0);
  unzClose(zip);
}

CSchematicZipArchive::~CSchematicZipArchive() {
  try {
    Close();
  } catch (...) {
  }
}

void CSchematicZipArchive::Close() {
  if (m_closed) return;
  m_closed = true;
  if (m_loading) {
    m_archive->Abort();
    return;
  }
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
      info.tmz_date.tm_year = 1980;
      info.tmz_date.tm_mday = 1;
      zipOk = zipOpenNewFileInZip(zip, kEntryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION) == ZIP_OK;
      if (zipOk && n) zipOk = zipWriteInFileInZip(zip, plain.data(), static_cast<unsigned>(n)) == ZIP_OK;
      if (zipOk) zipOk = zipCloseFileInZip(zip) == ZIP_OK;
      if (zipClose(zip, nullptr) != ZIP_OK) zipOk = false;
    }
  }
  const bool useZip = zipOk && zipped.size() < n;
  const std::vector<unsigned char>& result = useZip ? zipped : plain;
  m_target->SetLength(0);
  m_target->SeekToBegin();
  if (!result.empty()) m_target->Write(result.data(), static_cast<unsigned>(result.size()));
}
