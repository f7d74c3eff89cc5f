#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "tests/test_support.h"

namespace testing_support {

std::string programUnderTest() {
  const char* chosen = std::getenv("QUILLIX_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : QUILLIX_PROGRAM;
}

std::string programLauncher() {
  const char* chosen = std::getenv("QUILLIX_LAUNCHER");
  return chosen != nullptr ? chosen : "";
}

namespace {

bool endsWithExe(const std::string& program) {
  if (program.size() < 4) return false;
  std::string ending = program.substr(program.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".exe";
}

}  // namespace

bool windowsProgram() { return endsWithExe(programUnderTest()); }

std::string fromConsoleText(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "[a line end without CR] " + text;
    lines.push_back(text[i]);
  }
  return lines;
}

namespace {

// Where the run's captured streams go: outside the working directory, whose
// contents the tests check exactly.
std::string capturePath(const TempDir& captures, const char* stream) { return (captures / stream).string(); }

RunOutput runOnce(const std::vector<std::string>& arguments, const RunOptions& options) {
  return RunningProgram(arguments, options).finish();
}

}  // namespace

RunOutput runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunOutput result = runOnce(arguments, options);
  // wine now and then fails to start a program at all: status 1 and nothing
  // written (about once in two thousand starts on two busy cores). The
  // program never exits with 1 and always writes its banner first, so such a
  // run is started again, twice at most.
  const std::string program = options.program.empty() ? programUnderTest() : options.program;
  for (int again = 0; again < 2 && !programLauncher().empty() && endsWithExe(program) && result.status == 1 &&
                      result.standardOutput.empty() && result.standardError.empty();
       ++again) {
    result = runOnce(arguments, options);
  }
  return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments, const RunOptions& options)
    : program_(options.program.empty() ? programUnderTest() : options.program), options_(options) {
  const std::string outPath = capturePath(captures_, "stdout");
  const std::string errPath = capturePath(captures_, "stderr");

  // Only a Windows program needs the launcher: the Linux build's program,
  // which some tests run beside it, runs by itself.
  const std::string launcher = endsWithExe(program_) ? programLauncher() : std::string();
  std::vector<std::string> words;
  if (!launcher.empty()) words.push_back(launcher);
  words.push_back(program_);
  if (options.unprivileged) {
    words.insert(words.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  }
  words.insert(words.begin(), options.launcher.begin(), options.launcher.end());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    ended_ = true;
    return;
  }
  if (pid_ == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = options.mergeStreams ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(121);
    // Nothing else of the tests' (the ends of their pipes) reaches the program.
    if (::close_range(3, ~0U, 0) != 0) ::_exit(125);
    if (::chdir(options.workingDirectory.c_str()) != 0) ::_exit(122);
    // The signals of refused writes as a shell leaves them, whatever the tests
    // inherited: a Linux program must deal with them itself. wine cannot, and
    // a Windows program knows no such signals, so there a write past the limit
    // fails as a write.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, launcher.empty() ? SIG_DFL : SIG_IGN);
    for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(123);
    }
    // wine turns Linux names into UTF-16 by the locale's character set, and
    // the tests' names are UTF-8.
    if (!launcher.empty()) ::setenv("LC_ALL", "C.UTF-8", 1);
    if (options.unprivileged || !launcher.empty() || !options.launcher.empty()) {
      ::execvp(argv[0], argv.data());
    } else {
      ::execv(program_.c_str(), argv.data());
    }
    ::_exit(124);
  }
}

RunningProgram::~RunningProgram() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, &waitStatus_, 0) < 0 && errno == EINTR) {
  }
}

bool RunningProgram::stop() {
  if (ended_) return false;
  ::kill(pid_, SIGSTOP);
  while (::waitpid(pid_, &waitStatus_, WUNTRACED) < 0) {
  }
  if (WIFSTOPPED(waitStatus_)) return true;
  ended_ = true;
  return false;
}

bool RunningProgram::endsWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    const pid_t waited = ::waitpid(pid_, &waitStatus_, WNOHANG);
    if (waited == pid_) {
      ended_ = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

RunOutput RunningProgram::finish() {
  RunOutput result;
  if (pid_ < 0) return result;
  while (!ended_) {
    if (::waitpid(pid_, &waitStatus_, 0) >= 0) ended_ = true;
  }
  result.status = WIFEXITED(waitStatus_) ? WEXITSTATUS(waitStatus_) : 128 + WTERMSIG(waitStatus_);
  result.signal = WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
  result.standardOutput = readFile(capturePath(captures_, "stdout"));
  if (!options_.mergeStreams) result.standardError = readFile(capturePath(captures_, "stderr"));
  if (endsWithExe(program_) && !options_.rawConsole) {
    result.standardOutput = fromConsoleText(result.standardOutput);
    result.standardError = fromConsoleText(result.standardError);
  }
  return result;
}

}  // namespace testing_support
