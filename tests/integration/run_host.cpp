/*
 * Spawns the host binary at QXHOST_PATH with the given arguments and sends the child's stdout and
 * stderr into two separate pipes. The child's environment is the parent's, with any variable named
 * in `env` replaced by the entry from `env`. Both pipes are drained with poll until each reaches
 * end of file, and only then is the child reaped, so a child that fills one pipe cannot stall
 * while the other is read. If a pipe cannot be made, status stays -1; if the spawn fails, the
 * reason goes into err.
 */
#include "run_host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd) {
  HostRun run;
  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child; dup2 clears that flag on the copies, so only
  // descriptors 1 and 2 survive exec.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The chdir runs in the child before exec, so the parent's working folder is unchanged.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The host path is both argv[0] and the file posix_spawn runs, with no PATH search; `all` must
  // outlive the spawn because argv points into it.
  std::vector<std::string> all = {QXHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // An inherited entry is dropped when its name up to and including '=' matches an entry in env.
    // For example, "ASAN_OPTIONS=detect_leaks=0" drops any inherited "ASAN_OPTIONS=..." and is
    // appended afterwards.
    for (const std::string& add : env)
      replaced = replaced || entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write ends, or reads would never see end of file and the loop below
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    run.err = std::string("spawn failed: ") + std::strerror(rc);
    return run;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are included so a closed pipe is still read; that read returns 0 and
      // retires the descriptor. A negative fd is skipped here and ignored by poll.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal death maps to 128 plus the signal number, so SIGSEGV (11) gives 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}
