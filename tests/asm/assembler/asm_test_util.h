/*
 * Gives the assembler tests their shared helpers: assembling a text to hex, reading and writing
 * files, and checking bytes against binutils. The binutils path writes input files under a
 * per-process temporary name, starts objdump, as or objcopy directly with Run, then parses the
 * captured output and deletes every temporary file. Objdump reads only the instruction at offset
 * 0. ObjdumpAll maps every decoded offset to its instruction text, and GnuAs returns the raw .text
 * bytes, or an empty vector when as or objcopy fails.
 */
#pragma once
// Helpers of the assembler tests: assemble a text, show bytes as hex, run binutils.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"

// Passed to posix_spawnp so each child inherits this process's environment, including PATH.
extern char** environ;

namespace asmtest {

// Defaults to buffer 1, the stage the tests inspect.
inline std::vector<uint8_t> Bytes(const CCompiledCode& c, int buffer = 1) {
  const uint8_t* p = c.GetStageCode(buffer);
  return std::vector<uint8_t>(p, p + c.GetStageSize(buffer));
}

// Writes uppercase two-digit bytes separated by single spaces; an empty vector gives "".
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", x);
    s += b;
  }
  return s;
}

// Bytes of buffer 1 after assembling; "error" when the text failed.
inline std::string AsmHex(const std::string& text, int architecture) {
  auto code = CAsmCompiler::Compile(text, architecture);
  return code->Failed() ? "error" : Hex(Bytes(*code));
}

// A missing file yields an empty string, which the parsers below treat as no output.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Runs a program with its arguments (no shell); stdout and stderr go to outPath.
inline int Run(const std::vector<std::string>& args, const std::string& outPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Opens outPath as descriptor 1 first, then duplicates it onto 2. In the reverse order stderr
  // would not reach the file.
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A spawn failure and a child killed by a signal both return -1, so callers see them as nonzero.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string TempPath(const std::string& name) {
  // The pid keeps parallel test processes from overwriting each other's files.
  return "/tmp/qx_asm_test_" + std::to_string(getpid()) + "_" + name;
}

// The first instruction objdump decodes from the bytes, with runs of blanks made one.
inline std::string Objdump(const std::vector<uint8_t>& bytes, int architecture) {
  const std::string bin = TempPath("code.bin"), out = TempPath("objdump.txt");
  WriteFile(bin, std::string(bytes.begin(), bytes.end()));
  Run({"objdump", "-D", "-b", "binary", "-m", architecture == 2 ? "i386:x86-64" : "i386", "-M", "intel", bin}, out);
  std::istringstream lines(ReadFile(out));
  std::remove(bin.c_str());
  std::remove(out.c_str());
  std::string line;
  while (std::getline(lines, line)) {
    // Only the line for offset 0 counts, which objdump prints with this leading padding.
    if (line.rfind("   0:", 0) != 0) continue;
    // The second tab ends the byte column; a line without it carries bytes only.
    size_t tab = line.find('\t', line.find('\t') + 1);
    if (tab == std::string::npos) return "";
    std::string ins, text = line.substr(tab + 1);
    for (char c : text) {
      if (c == ' ' && (ins.empty() || ins.back() == ' ')) continue;
      ins += c;
    }
    while (!ins.empty() && ins.back() == ' ') ins.pop_back();
    return ins;
  }
  return "";
}

// Every instruction objdump decodes from the bytes, by offset, with runs of blanks made one.
inline std::map<int, std::string> ObjdumpAll(const std::vector<uint8_t>& bytes, int architecture) {
  const std::string bin = TempPath("all.bin"), out = TempPath("objdump_all.txt");
  WriteFile(bin, std::string(bytes.begin(), bytes.end()));
  Run({"objdump", "-D", "-b", "binary", "-m", architecture == 2 ? "i386:x86-64" : "i386", "-M", "intel", bin}, out);
  std::istringstream lines(ReadFile(out));
  std::remove(bin.c_str());
  std::remove(out.c_str());
  std::map<int, std::string> result;
  std::string line;
  while (std::getline(lines, line)) {
    unsigned offset = 0;
    char colon = 0;
    // Keeps lines such as "  1f:". A header like "00000000 <.data>:" fails, because the character
    // after the number is a blank, not ':'.
    if (std::sscanf(line.c_str(), " %x%c", &offset, &colon) != 2 || colon != ':') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    tab = line.find('\t', tab + 1);
    if (tab == std::string::npos) continue;  // a continuation line with bytes only
    std::string ins;
    for (char c : line.substr(tab + 1)) {
      if (c == ' ' && (ins.empty() || ins.back() == ' ')) continue;
      ins += c;
    }
    while (!ins.empty() && ins.back() == ' ') ins.pop_back();
    result[static_cast<int>(offset)] = ins;
  }
  return result;
}

// The .text bytes GNU as makes of an Intel-syntax line.
inline std::vector<uint8_t> GnuAs(const std::string& source, int architecture) {
  const std::string s = TempPath("in.s"), o = TempPath("in.o"), bin = TempPath("in.bin"), log = TempPath("as.txt");
  // The prefix makes as read Intel operand order and bare register names, as the samples are
  // written.
  WriteFile(s, ".intel_syntax noprefix\n" + source + "\n");
  std::vector<uint8_t> result;
  // objcopy extracts the raw .text bytes. If either step fails, the result stays empty, which the
  // caller reports as refused source.
  if (Run({"as", architecture == 2 ? "--64" : "--32", "-o", o, s}, log) == 0 &&
      Run({"objcopy", "-O", "binary", "-j", ".text", o, bin}, log) == 0) {
    std::string b = ReadFile(bin);
    result.assign(b.begin(), b.end());
  }
  for (const std::string& f : {s, o, bin, log}) std::remove(f.c_str());
  return result;
}

}  // namespace asmtest
