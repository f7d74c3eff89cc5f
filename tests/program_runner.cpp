#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace testing_support {

std::string programUnderTest() {
  const char* chosen = std::getenv("QUILLIX_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : QUILLIX_PROGRAM;
}

RunOutput runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  // The captures live outside the working directory, whose contents the
  // tests check exactly.
  const TempDir captures;
  const std::string outPath = (captures / "stdout").string();
  const std::string errPath = (captures / "stderr").string();
  const std::string program = options.program.empty() ? programUnderTest() : options.program;

  std::vector<std::string> words{program};
  if (options.unprivileged) {
    words.insert(words.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  RunOutput result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = options.mergeStreams ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(121);
    if (::chdir(options.workingDirectory.c_str()) != 0) ::_exit(122);
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    }
    if (options.unprivileged) {
      ::execvp(argv[0], argv.data());
    } else {
      ::execv(program.c_str(), argv.data());
    }
    ::_exit(124);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standardOutput = readFile(outPath);
  if (!options.mergeStreams) result.standardError = readFile(errPath);
  return result;
}

}  // namespace testing_support
