// The registry store: keys and typed values in memory, optionally persisted to one file.
#include "platform/registry_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

// Lowers only A to Z and leaves every other byte as it is, so case is ignored for ASCII letters
// only.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Trims the backslashes at both ends: "Software\X\" and "\Software\X" name the same key.
std::string TrimPath(const std::string& path) {
  // An empty path or one made only of backslashes gives the empty path, which names the root key
  // itself.
  size_t b = path.find_first_not_of('\\');
  if (b == std::string::npos) return {};
  size_t e = path.find_last_not_of('\\');
  return path.substr(b, e - b + 1);
}

// File tokens: ":" followed by the text with blanks, controls, "%" and bytes above 0x7E as %XX.
std::string Escape(const std::string& s) {
  std::string out = ":";
  char buf[4];
  for (unsigned char c : s) {
    // Escaping blanks and controls keeps each token one whitespace-separated field, and the ':'
    // prefix keeps even an empty text a non-empty token, e.g. "a b" becomes ":a%20b".
    if (c <= 0x20 || c >= 0x7F || c == '%') {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& token, std::string* out) {
  if (token.empty() || token[0] != ':') return false;
  out->clear();
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] != '%') {
      *out += token[i];
      continue;
    }
    // A '%' needs two more characters, so a token cut short is rejected whole, e.g. ":%4".
    if (i + 2 >= token.size()) return false;
    int hi = HexDigit(token[i + 1]), lo = HexDigit(token[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& data) {
  std::string out = ":";
  char buf[3];
  for (uint8_t b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

bool Unhex(const std::string& token, std::vector<uint8_t>* out) {
  // A ':' followed by pairs of hex digits always has an odd length, e.g. ":0AFF" gives two bytes
  // and ":" gives none.
  if (token.empty() || token[0] != ':' || token.size() % 2 != 1) return false;
  out->clear();
  for (size_t i = 1; i + 1 < token.size(); i += 2) {
    int hi = HexDigit(token[i]), lo = HexDigit(token[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool IsPredefinedRoot(HKEY root) {
  auto v = reinterpret_cast<uintptr_t>(root);
  // Accepts the whole range from the first predefined root up to 0x80000006, including values
  // between the header's roots.
  return v >= 0x80000000u && v <= 0x80000006u;
}


RegistryStore::FileStamp StampOf(const struct stat& st) {
  // The modification time in nanoseconds, the size and the inode together; a change in any one of
  // them makes Refresh read the file again.
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_ino)};
}

}  // namespace

RegistryStore::RegistryStore() = default;
RegistryStore::RegistryStore(std::string hostFile) : m_file(std::move(hostFile)) {}
RegistryStore::~RegistryStore() = default;

std::string RegistryStore::KeyId(HKEY root, const std::string& path) {
  char buf[16];
  // The id is the root as eight upper-case hex digits, a backslash and the trimmed, lowered path,
  // e.g. HKEY_CURRENT_USER with "\Software\X\" gives "80000001\software\x". Persist reads the root
  // back from the first eight characters.
  std::snprintf(buf, sizeof buf, "%08X\\", static_cast<unsigned>(reinterpret_cast<uintptr_t>(root)));
  return buf + Lower(TrimPath(path));
}

void RegistryStore::Refresh() {
  // A store without a file keeps its keys in memory only and never reloads.
  if (m_file.empty()) return;
  struct stat st {};
  // A missing file empties the store, so a deleted file reads as an empty registry. Resetting the
  // stamp makes sure a file that appears later is read.
  if (::stat(m_file.c_str(), &st) != 0) {
    m_keys.clear();
    m_fileStamp = {};
    return;
  }
  FileStamp stamp = StampOf(st);
  // When the file is unchanged, the keys in memory are current, including what Persist has just
  // written.
  if (stamp == m_fileStamp) return;
  m_fileStamp = stamp;
  m_keys.clear();
  std::ifstream in(m_file, std::ios::binary);
  std::string line;
  Key* key = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "K") {
      std::string rootText, pathToken, path;
      fields >> rootText >> pathToken;
      // Cleared first, so V lines after a rejected K line are dropped instead of being added to
      // the previous key.
      key = nullptr;
      unsigned long rootValue = std::strtoul(rootText.c_str(), nullptr, 16);
      HKEY root = reinterpret_cast<HKEY>(static_cast<uintptr_t>(rootValue));
      if (!IsPredefinedRoot(root) || !Unescape(pathToken, &path)) continue;
      // CreateKeyLocked also adds any missing parents and keeps the case of the path first seen.
      CreateKeyLocked(root, path);
      key = &m_keys[KeyId(root, path)];
    } else if (tag == "V" && key) {
      std::string nameToken, dataToken;
      Value v;
      fields >> v.type >> nameToken >> dataToken;
      // A malformed value line is skipped and the rest of the file still loads.
      if (!fields || !Unescape(nameToken, &v.name) || !Unhex(dataToken, &v.data)) continue;
      // A later line with the same name, compared without case, replaces the earlier value.
      key->values[Lower(v.name)] = v;
    }
  }
}

bool RegistryStore::Persist() {
  if (m_file.empty()) return true;
  // Creates the folder above the file and ignores any failure here; opening the temporary file
  // then fails and Persist returns false.
  const size_t slash = m_file.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code ec;
    std::filesystem::create_directories(m_file.substr(0, slash), ec);
  }
  // Writing a sibling file and renaming it over the store means that readers of the file see
  // either the old content or the new content, whole.
  std::string temp = m_file + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "# registry store: K root path / V type name data\n";
    for (const auto& [id, key] : m_keys) {
      // The root comes from the first eight characters of the id, and the path is written in its
      // stored case.
      out << "K " << id.substr(0, 8) << ' ' << Escape(key.path) << '\n';
      for (const auto& [lower, v] : key.values) out << "V " << v.type << ' ' << Escape(v.name) << ' ' << Hex(v.data) << '\n';
    }
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), m_file.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  // What is in memory is what the file holds now: no need to read it back.
  struct stat st {};
  // If stat fails, the stamp is reset, so the next Refresh reads the file back.
  m_fileStamp = ::stat(m_file.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
  return true;
}

bool RegistryStore::CreateKeyLocked(HKEY root, const std::string& path) {
  if (!IsPredefinedRoot(root)) return false;
  std::string trimmed = TrimPath(path);
  size_t pos = 0;
  while (true) {
    // Visits every prefix ending at a backslash, e.g. "A\B\C" ensures "A", "A\B" and "A\B\C". An
    // empty trimmed path adds only the root's own entry.
    size_t next = trimmed.find('\\', pos);
    std::string prefix = next == std::string::npos ? trimmed : trimmed.substr(0, next);
    Key& key = m_keys[KeyId(root, prefix)];
    // Only a new entry takes this prefix as its path, so the case used first is kept.
    if (key.path.empty()) key.path = prefix;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return true;
}

bool RegistryStore::KeyExists(HKEY root, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Refresh();
  if (!IsPredefinedRoot(root)) return false;
  // The root key exists without an entry; every other path needs one.
  return TrimPath(path).empty() || m_keys.count(KeyId(root, path)) != 0;
}

bool RegistryStore::CreateKey(HKEY root, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Refresh();
  if (!IsPredefinedRoot(root)) return false;
  // The root key or an existing key needs no write, so the file stays untouched.
  if (TrimPath(path).empty() || m_keys.count(KeyId(root, path))) return true;
  CreateKeyLocked(root, path);
  return Persist();
}

int32_t RegistryStore::QueryValue(HKEY root, const std::string& path, const std::string& name, uint32_t* type,
                                  std::vector<uint8_t>* data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Refresh();
  // A root that is not predefined never has keys, so its id finds nothing and the result is
  // kRegNotFound.
  auto key = m_keys.find(KeyId(root, path));
  if (key == m_keys.end()) return kRegNotFound;
  auto value = key->second.values.find(Lower(name));
  if (value == key->second.values.end()) return kRegNotFound;
  if (type) *type = value->second.type;
  if (data) *data = value->second.data;
  return kRegOk;
}

int32_t RegistryStore::SetValue(HKEY root, const std::string& path, const std::string& name, uint32_t type,
                                const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Refresh();
  if (!IsPredefinedRoot(root)) return kRegNotFound;
  // The root key gets an entry on first use, so values can be stored directly under it.
  if (TrimPath(path).empty()) CreateKeyLocked(root, path);
  auto key = m_keys.find(KeyId(root, path));
  if (key == m_keys.end()) return kRegNotFound;
  // The stored name follows the case of the latest write, while the map stays keyed by the lowered
  // name.
  Value& v = key->second.values[Lower(name)];
  v.name = name;
  v.type = type;
  v.data = data;
  // The new value stays in memory even when the write fails; the caller gets kRegAccessDenied.
  return Persist() ? kRegOk : kRegAccessDenied;
}

}  // namespace plat
