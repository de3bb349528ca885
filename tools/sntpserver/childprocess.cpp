/*
 * Runs a helper program with fork and execv, with its stdout fed through a close-on-exec pipe, and
 * reads that output line by line against deadlines. ReadLine keeps bytes past the last newline in
 * buffered_, so WaitForLine can skip lines by calling it repeatedly against one shared deadline.
 * Stop sends SIGTERM, checks for exit every 5 ms for two seconds, then sends SIGKILL and closes
 * the pipe; the destructor calls it. TestServer starts sntpserver this way and takes its port from
 * the ready line.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace sntptools {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // With no pipe, pid_ stays -1: started() is false and Stop does nothing.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Dies with the test even if the test itself is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The dup2 copy lacks close-on-exec, so stdout survives execv while both original pipe ends
    // close.
    dup2(pipe_fds[1], STDOUT_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  // With the write end closed here, read returns 0 once the child's stdout closes.
  close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
  if (pid_ < 0) Stop();
}

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // WNOHANG gives 0 while the child still runs; the poll with no descriptors sleeps 5 ms.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      poll(nullptr, 0, 5);
    }
    pid_ = -1;
  }
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(int timeout_ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    if (out_fd_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[256];
    const ssize_t n = read(out_fd_, chunk, sizeof(chunk));
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& prefix,
                                                     int timeout_ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped to 0 after the deadline, ReadLine still hands over a line already buffered, then
    // gives nullopt.
    auto line = ReadLine(static_cast<int>(std::max<long long>(left.count(), 0)));
    if (!line || line->rfind(prefix, 0) == 0) return line;
  }
}

namespace {
std::vector<std::string> ServerCommand(const std::vector<std::string>& options) {
  // The bound keeps a server from outliving a test that crashed.
  std::vector<std::string> argv = {SNTPSERVER_PATH, "--address", "127.0.0.1", "--port", "0",
                                   "--exit-after-ms", "60000"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}
}  // namespace

TestServer::TestServer(const std::vector<std::string>& options)
    : process_(ServerCommand(options)) {
  const auto ready = process_.WaitForLine("sntpserver ready on ", 5000);
  if (!ready) return;
  const auto colon = ready->rfind(':');
  if (colon != std::string::npos) port_ = std::atoi(ready->c_str() + colon + 1);
}

}  // namespace sntptools
