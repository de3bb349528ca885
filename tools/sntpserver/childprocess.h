// A helper program run by a test or a benchmark: the SNTP test server, or
// another NTP server such as chronyd.
//
// Started with fork/exec, its stdout read line by line with a time-out
// (callers wait for a program's "ready" line, never sleep), stopped with
// SIGTERM when the object goes (SIGKILL if it does not end within two
// seconds, and at once if the caller dies), so no helper outlives its user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sntptools {

class ChildProcess {
 public:
  // argv[0] is the program's path. Its stderr goes to the test's stderr.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of its stdout, without the newline; nullopt if none came
  // within timeout_ms or the output ended.
  std::optional<std::string> ReadLine(int timeout_ms);
  // Waits for a line that starts with `prefix`, skipping others.
  std::optional<std::string> WaitForLine(const std::string& prefix, int timeout_ms);
  void Stop();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
};

// The SNTP test server on 127.0.0.1 and a port the system chooses; `options`
// are further command-line options of sntpserver (a later --port or
// --address wins). port() is 0 if it did not come up within 5 s.
class TestServer {
 public:
  explicit TestServer(const std::vector<std::string>& options = {});
  int port() const { return port_; }
  ChildProcess& process() { return process_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace sntptools
