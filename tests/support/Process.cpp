/*
 * Starts child processes for the tests in two ways. RunProgram sets up the chosen standard output
 * before fork and redirects the streams in the child. It then polls the output and error reads
 * until both close or the deadline passes, and reaps the child. SpawnProgram starts a long-lived
 * program in its own process group and returns its pid at once, leaving StopProgram to end and
 * reap it. TempFolder, ReadFile and WriteFile supply the private folders and files these runs use.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "JsonDocument.h"

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

constexpr int PipePage = 4096;  // bytes: the smallest pipe Linux gives

void CloseIfOpen(int& fd) {
  if (fd != -1) close(fd);
  fd = -1;
}

// Whether the child has ended, leaving it to be reaped.
bool HasEnded(pid_t child) {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so the final waitpid still collects its status. si_pid
  // stays zero while the child runs, and a failing waitid also counts as ended.
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavelon-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates the folder.
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  Path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are ignored, so the destructor never throws.
  std::filesystem::remove_all(Path, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path);
}

RunResult RunProgram(const std::string& program, const RunOptions& options) {
  // An ignored signal stays ignored across exec, so the child too gets EPIPE instead of dying when
  // it writes to a pipe whose reader is gone.
  signal(SIGPIPE, SIG_IGN);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int ptyMaster = -1;
  int ptySlave = -1;
  if (options.ErrorFile.empty()) {
    if (pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe");
  } else {
    WriteFile(options.ErrorFile, "");
  }
  switch (options.Output) {
    case StdOutKind::Pipe:
      if (pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe");
      break;
    case StdOutKind::ReaderQuits:
    case StdOutKind::FullPipe:
      if (pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe");
      if (fcntl(outPipe[0], F_SETPIPE_SZ, PipePage) == -1) Fail("F_SETPIPE_SZ");
      if (options.Output == StdOutKind::FullPipe) {
        // For example, FullPipeRoom 100 writes 3996 dots, which leaves room for 100 bytes before
        // the child's writes block. The dots are cut from Out after the run.
        const std::string filler(static_cast<std::size_t>(PipePage - options.FullPipeRoom), '.');
        if (write(outPipe[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) Fail("write");
      }
      break;
    case StdOutKind::ReaderGone:
      if (pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe");
      CloseIfOpen(outPipe[0]);
      break;
    case StdOutKind::Terminal:
    case StdOutKind::TerminalHangsUp:
    case StdOutKind::TerminalGone: {
      winsize size{};
      size.ws_col = options.TerminalColumns;
      // Rows are reported only together with a width; with TerminalColumns 0 the terminal reports
      // 0x0.
      size.ws_row = options.TerminalColumns == 0 ? 0 : 25;
      if (openpty(&ptyMaster, &ptySlave, nullptr, nullptr, &size) != 0) Fail("openpty");
      termios raw{};
      tcgetattr(ptySlave, &raw);
      // Raw mode turns off output processing, so a "\n" from the child is read back unchanged
      // rather than as CR LF.
      cfmakeraw(&raw);
      tcsetattr(ptySlave, TCSANOW, &raw);
      // openpty leaves the master inheritable; marking it close-on-exec keeps the child from
      // holding it open.
      fcntl(ptyMaster, F_SETFD, FD_CLOEXEC);
      if (options.Output == StdOutKind::TerminalGone) CloseIfOpen(ptyMaster);
      break;
    }
    case StdOutKind::File:
      WriteFile(options.OutputFile, "");
      break;
    default:
      break;
  }

  // Standard input as a file in memory: the program may read it whenever it likes, or never.
  int inputFd = -1;
  if (options.Input) {
    inputFd = memfd_create("tavelon-test-input", MFD_CLOEXEC);
    if (inputFd == -1) Fail("memfd_create");
    if (write(inputFd, options.Input->data(), options.Input->size()) != static_cast<ssize_t>(options.Input->size())) {
      Fail("write");
    }
    // Rewound so the child reads from the first byte. The dup2 below gives the copy without
    // close-on-exec.
    lseek(inputFd, 0, SEEK_SET);
  }

  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), options.Arguments.begin(), options.Arguments.end());
  std::vector<char*> argv;
  // Built before fork, so the child has no vectors to build; the pointers stay valid because
  // argumentTexts is not changed after this.
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == -1) Fail("fork");
  if (child == 0) {
    // Unset is applied before Environment, so a name that appears in both ends up set.
    for (const std::string& name : options.Unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.Environment) setenv(name.c_str(), value.c_str(), 1);
    int out = -1;
    switch (options.Output) {
      case StdOutKind::Pipe:
      case StdOutKind::ReaderQuits:
      case StdOutKind::FullPipe:
      case StdOutKind::ReaderGone: out = outPipe[1]; break;
      case StdOutKind::Terminal:
      case StdOutKind::TerminalHangsUp:
      case StdOutKind::TerminalGone: out = ptySlave; break;
      case StdOutKind::File: out = open(options.OutputFile.c_str(), O_WRONLY | O_APPEND); break;
      case StdOutKind::DiskFull: out = open("/dev/full", O_WRONLY); break;
      case StdOutKind::DevNull: out = open("/dev/null", O_WRONLY); break;
      case StdOutKind::Closed: break;
    }
    // A file or device that fails to open also leaves descriptor 1 closed.
    if (out == -1) {
      close(STDOUT_FILENO);
    } else {
      dup2(out, STDOUT_FILENO);
    }
    if (options.ErrorFile.empty()) {
      dup2(errPipe[1], STDERR_FILENO);
    } else {
      dup2(open(options.ErrorFile.c_str(), O_WRONLY | O_APPEND), STDERR_FILENO);
    }
    if (ptySlave != -1) close(ptySlave);
    if (inputFd != -1) dup2(inputFd, STDIN_FILENO);
    // execv does not search PATH, so program must be a path; exit code 127 marks a failed exec.
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  // The parent drops its write ends and the slave, so reads reach end of file once the child and
  // anything that inherited its streams have closed them.
  CloseIfOpen(errPipe[1]);
  CloseIfOpen(outPipe[1]);
  CloseIfOpen(ptySlave);
  CloseIfOpen(inputFd);
  int outRead = ptyMaster != -1 ? ptyMaster : outPipe[0];
  // This is true when output goes to a file, a device or a closed descriptor and standard error
  // goes to ErrorFile.
  const bool nothingToRead = outRead == -1 && errPipe[0] == -1;

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeoutSeconds);
  if (options.Output == StdOutKind::FullPipe) {
    int queued = 0;
    // Checks every 1 ms until a full page is queued, the child has ended or the deadline passes.
    // WhenFull runs only in the first case, while the child is blocked on a write.
    while (ioctl(outPipe[0], FIONREAD, &queued) == 0 && queued < PipePage && !HasEnded(child) &&
           std::chrono::steady_clock::now() < deadline) {
      usleep(1000);
    }
    if (queued >= PipePage && options.WhenFull) options.WhenFull();
  }
  char chunk[65536];
  while (errPipe[0] != -1 || outRead != -1) {
    pollfd fds[2];
    nfds_t count = 0;
    if (outRead != -1) fds[count++] = {outRead, POLLIN, 0};
    if (errPipe[0] != -1) fds[count++] = {errPipe[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // On timeout the child is killed and reading stops, even if data is still pending.
    if (left.count() <= 0) {
      result.TimedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, count, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      const bool isOut = fds[i].fd == outRead;
      // End of file or an error closes just that stream; the loop ends once both streams are
      // closed.
      if (n <= 0) {
        // A pseudo-terminal reports EIO once the child has closed its side.
        if (isOut) {
          CloseIfOpen(outRead);
        } else {
          CloseIfOpen(errPipe[0]);
        }
        continue;
      }
      (isOut ? result.Out : result.Err).append(chunk, static_cast<std::size_t>(n));
      const bool readerQuits = options.Output == StdOutKind::ReaderQuits || options.Output == StdOutKind::TerminalHangsUp;
      if (isOut && readerQuits && result.Out.find("\r\n") != std::string::npos) {
        // For example, Out "ab\r\ncd" becomes "ab\r\n". Closing the read end then makes the
        // child's later writes fail.
        result.Out.erase(result.Out.find("\r\n") + 2);
        CloseIfOpen(outRead);
      }
    }
  }
  CloseIfOpen(outRead);
  CloseIfOpen(errPipe[0]);
  if (options.Output == StdOutKind::FullPipe) result.Out.erase(0, static_cast<std::size_t>(PipePage - options.FullPipeRoom));
  int status = 0;
  // With nothing to read, the timeout applies to the child itself.
  while (nothingToRead && !result.TimedOut && !HasEnded(child)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.TimedOut = true;
      kill(child, SIGKILL);
    }
    usleep(10000);
  }
  waitpid(child, &status, 0);
  // A child ended by a signal, including the timeout's SIGKILL, reports -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Files are read only now, after the child has been reaped.
  if (options.Output == StdOutKind::File) result.Out = ReadFile(options.OutputFile);
  if (!options.ErrorFile.empty()) result.Err = ReadFile(options.ErrorFile);
  CheckJsonDocument(program, options, result);
  return result;
}

int SpawnProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment, const std::string& logFile) {
  // Copied because execvp takes non-const char pointers.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == -1) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    // With no log file, standard output and standard error go to /dev/null along with standard
    // input.
    const int log = logFile.empty() ? null : open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    setpgid(0, 0);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // execvp searches PATH, so a bare name such as "labwc" works here, unlike in RunProgram.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

void StopProgram(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Up to 250 checks 20 ms apart, about 5 s, come before SIGKILL; waitpid reaps only a child of
  // this process.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}
