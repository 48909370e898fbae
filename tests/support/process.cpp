/*
 * Starts the built programs as child processes and collects what they print, redirects this
 * process's own standard output for in-process calls, and offers small file and folder helpers.
 * run_program connects the child's three standard streams to pipes (or to a pseudo-terminal, a
 * closed input or a file), then feeds input and reads both outputs in one poll loop until both
 * reach end of file, and only then waits for the child. TempDir makes a unique folder that its
 * destructor removes with everything in it.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef PARLE_TOOLS_DIR
#error "PARLE_TOOLS_DIR must name the directory of the built programs"
#endif

namespace testing_support {

std::string program_path(const std::string& name) { return std::string(PARLE_TOOLS_DIR) + "/" + name; }

std::string find_tool(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    // An empty PATH element stands for the current directory, as in a shell: "/bin::/usr/bin"
    // gives "/bin", ".", "/usr/bin".
    for (std::string dir; std::getline(in, dir, ':');) dirs.push_back(dir.empty() ? "." : dir);
  }
  // The two system folders are searched after every PATH entry, so tools kept there are found even
  // when PATH leaves them out.
  dirs.insert(dirs.end(), {"/sbin", "/usr/sbin"});
  for (const std::string& dir : dirs) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

RunResult run_program(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  // A terminal on standard input only: the program sees a terminal to ask on, while
  // its two outputs are still told apart.
  int term_master = -1, term_slave = -1;
  if (options.terminal_input && openpty(&term_master, &term_slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  // In the child, the exit codes 124 (output file not opened), 125 (user switch failed), 126
  // (chdir failed) and 127 (exec failed) reach the parent as RunResult::status.
  if (pid == 0) {
    if (options.terminal_input) {
      dup2(term_slave, 0);
      close(term_slave);
      close(term_master);
    } else if (options.close_stdin) {
      close(0);
    } else {
      dup2(in_pipe[0], 0);
    }
    if (options.stdout_path.empty()) {
      dup2(out_pipe[1], 1);
    } else {
      const int out = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0) _exit(124);
      dup2(out, 1);
      close(out);
    }
    dup2(err_pipe[1], 2);
    // Every pipe end is closed once duplicated: a write end left open in the child would keep its
    // own input, or the parent's read of an output, from ever reaching end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      // As in a shell after `ulimit -f`: the signal keeps its default action, which
      // would end a program that does not guard against it.
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The group is set before the user, because once setuid drops root the process can no longer
    // change its group id.
    if (options.uid >= 0 && (setgid(static_cast<gid_t>(options.uid)) != 0 || setuid(static_cast<uid_t>(options.uid)) != 0)) _exit(125);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so path must name the program file itself; it returns only on
    // failure.
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // The parent closes the child's write ends so that its reads return 0 once the child is done
  // writing.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.terminal_input) {
    // Typed ahead: the terminal keeps the line until the program reads it. Its echo
    // stays in the terminal's output queue, which is never read.
    close(term_slave);
    // The input pipe goes unused with a terminal; -1 marks it closed so the final close skips it.
    close(in_pipe[1]);
    in_pipe[1] = -1;
    std::size_t typed = 0;
    while (typed < options.stdin_text.size()) {
      const ssize_t n = write(term_master, options.stdin_text.data() + typed, options.stdin_text.size() - typed);
      if (n <= 0) break;
      typed += static_cast<std::size_t>(n);
    }
  }

  // Feed stdin and drain both outputs together, so that no pipe can fill up and stall.
  RunResult result;
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  // Input typed into a terminal was given above; input for a pipe may wait for a prompt.
  bool held = !options.stdin_after.empty() && !options.terminal_input;
  // With no text and nothing held, or with a terminal, the pipe's input ends at once, so a program
  // reading standard input sees end of file rather than waiting.
  if ((options.stdin_text.empty() && !held) || options.terminal_input) {
    close(in_fd);
    in_fd = -1;
  }
  constexpr int kHoldMilliseconds = 10000;
  // Ignored so that a child that exits without reading its input makes write fail with EPIPE
  // instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  bool out_open = true, err_open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  bool killed = false;
  while (out_open || err_open) {
    // The prompt is searched for in all output so far, so one split across two reads is still
    // found.
    if (held && result.out.find(options.stdin_after) != std::string::npos) held = false;
    if (!held && in_fd >= 0 && fed == options.stdin_text.size()) {
      close(in_fd);
      in_fd = -1;
    }
    // poll skips a negative descriptor, which leaves the input out of the wait while it is held
    // and the outputs out once they have ended.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {held ? -1 : in_fd, POLLOUT, 0}};
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    // Example: held, with a 3000 ms limit of which 2500 ms remain, gives wait_ms 2500; unheld with
    // no limit gives -1, waiting without end.
    int wait_ms = held ? kHoldMilliseconds : -1;
    if (options.timeout_ms >= 0 && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // After the kill, killed stops the deadline from being checked again, and the loop keeps
        // reading until both outputs reach end of file.
        kill(pid, SIGKILL);
        killed = true;
      } else if (wait_ms < 0 || left.count() < wait_ms) {
        wait_ms = static_cast<int>(left.count());
      }
    }
    const int ready = poll(fds, 3, wait_ms);
    if (ready == 0 && !held) continue;  // the time limit: the loop kills the child
    if (ready == 0) {  // held back and nothing came: the prompt is not there to be read
      result.input_held_back = true;
      held = false;
      continue;
    }
    // A poll interrupted by a signal returns -1, and the loop simply tries again.
    if (ready < 0) continue;
    char buf[65536];
    for (int k = 0; k < 2; ++k) {
      // POLLIN or POLLHUP both lead to a read; a read of 0 (end of file) or an error marks that
      // output closed.
      if (fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        (k == 0 ? out_open : err_open) = false;
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      // A write may take only part of the text; fed counts what the child has been given, and the
      // next POLLOUT writes the rest.
      const ssize_t n = write(in_fd, options.stdin_text.data() + fed, options.stdin_text.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      // A failed write, such as EPIPE from a child that stopped reading, ends the input without
      // failing the run.
      if (n <= 0 || fed == options.stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (term_master >= 0) close(term_master);
  // Example: a child killed by SIGKILL (9) gives 137; one that calls exit(3) gives 3.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string capture_stdout(const std::function<void()>& body) {
  // Buffered output is flushed first, so it reaches the real stdout and not the capture.
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) throw std::runtime_error("tmpfile");
  const int saved = dup(1);
  // Redirecting descriptor 1 catches both writes made through stdout and writes made straight to
  // the descriptor.
  dup2(fileno(sink), 1);
  body();
  // Flushed before descriptor 1 is restored, or text still in stdout's buffer would go to the real
  // output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(sink);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, sink)) > 0) text.append(buf, n);
  std::fclose(sink);
  return text;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; on error ec is
  // set and the status is "not found", giving false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted because directory_iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place with a unique suffix and creates the folder.
  std::string templ = (std::filesystem::temp_directory_path() / "parle-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
