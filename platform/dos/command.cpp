#include "platform/dos/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/dos/code_page.h"
#include "platform/dos/dos.h"
#include "platform/stop_signals.h"

namespace platform::dos {
namespace {

constexpr const char* kDefaultShell = "/bin/sh";
constexpr const char* kNullDevice = "/dev/null";
constexpr int kCannotRun = 127;  // what shells report for a command they cannot start

bool endsWord(std::string_view line, size_t at) {
    return at == line.size() ||
           std::string_view(" \t;&|<>)").find(line[at]) != std::string_view::npos;
}

// What a command writes is kept up to this much; the rest is read and dropped, so a
// chatty command never blocks on a full pipe.
constexpr size_t kOutputLimit = 64 * 1024;
// How often a wait looks at the command and at a stop request when nothing else wakes it.
constexpr int kTickMilliseconds = 50;
// A command asked to end gets this long before its process group is killed.
constexpr auto kGracePeriod = std::chrono::seconds(3);

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeCommand(const char* shell, const char* const* arguments, int output) {
    // A session of its own, so also a process group of its own that a stop can end whole;
    // and no controlling terminal: the command cannot read the keyboard via /dev/tty.
    ::setsid();
    int input = ::open(kNullDevice, O_RDONLY);
    if (input >= 0 && input != STDIN_FILENO) {
        ::dup2(input, STDIN_FILENO);
        ::close(input);
    }
    // Never onto our own output: the progress lines stay whole, and a log taken of
    // standard error holds only the run's own messages.
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // Open tables and sockets of ours are none of the command's business.
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD})
        ::sigaction(number, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(shell, const_cast<char* const*>(arguments));  // COMSPEC=bash works too
    ::_exit(kCannotRun);
}

}  // namespace

std::string translateNullDevice(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        out += c;
        ++i;
        if (c != '>' && c != '<') continue;
        if (c == '>' && i < line.size() && line[i] == '>') out += line[i++];
        size_t target = i;
        while (target < line.size() && (line[target] == ' ' || line[target] == '\t')) ++target;
        size_t end = target + 3;
        if (end > line.size() || dosUpper(line.substr(target, 3)) != "NUL") continue;
        if (end < line.size() && line[end] == ':') ++end;
        if (!endsWord(line, end)) continue;
        out.append(line.substr(i, target - i));
        out += kNullDevice;
        i = end;
    }
    return out;
}

namespace {

// Takes what the pipe holds now; false once it has reached its end.
bool readAvailable(int fd, CommandResult& result) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EINTR;
        const size_t room = kOutputLimit - std::min(kOutputLimit, result.output.size());
        result.output.append(buffer, std::min(room, static_cast<size_t>(got)));
        if (static_cast<size_t>(got) > room) result.outputCut = true;
    }
}

// The run is stopping: the command's whole group is asked to end, then killed.
class GroupEnder {
  public:
    explicit GroupEnder(pid_t group) : group_(group) {}
    bool active() const { return asked_; }
    void onStop() {
        if (!asked_) {
            ::kill(-group_, SIGTERM);
            asked_ = true;
            deadline_ = std::chrono::steady_clock::now() + kGracePeriod;
        } else if (!killed_ && std::chrono::steady_clock::now() >= deadline_) {
            ::kill(-group_, SIGKILL);
            killed_ = true;
        }
    }

  private:
    pid_t group_;
    bool asked_ = false, killed_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

CommandResult runInterpreter(std::string_view commandLine) {
    CommandResult result;
    if (stopSignal() != 0) return result;
    const char* comspec = std::getenv("COMSPEC");
    std::string shell = comspec != nullptr && *comspec != '\0' ? comspec : kDefaultShell;
    std::string line = translateNullDevice(commandLine);
    const char* arguments[] = {shell.c_str(), "-c", line.c_str(), nullptr};

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return result;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(output[0]);
        ::close(output[1]);
        return result;
    }
    if (child == 0) becomeCommand(shell.c_str(), arguments, output[1]);
    ::close(output[1]);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);

    // The pipe ends when the command does, unless something it started in the background
    // keeps it open: then the command's own end is what counts.
    GroupEnder ender(child);
    bool pipeOpen = true;
    for (;;) {
        if (stopSignal() != 0) ender.onStop();
        if (pipeOpen) {
            pollfd ready{output[0], POLLIN, 0};
            if (::poll(&ready, 1, kTickMilliseconds) > 0)
                pipeOpen = readAvailable(output[0], result);
        }
        const bool ticking = pipeOpen || ender.active();
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, ticking ? WNOHANG : 0);
        if (ended == child) {
            if (pipeOpen) readAvailable(output[0], result);
            result.status = exitStatus(status);
            break;
        }
        if (ended < 0 && errno != EINTR) break;
        if (ended == 0 && !pipeOpen) ::poll(nullptr, 0, kTickMilliseconds);
    }
    ::close(output[0]);
    return result;
}

std::vector<std::string> readableLines(const CommandResult& result) {
    std::vector<std::string> lines;
    std::string_view rest = result.output;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);  // a DOS program's line ends
        lines.push_back(readableHostText(line));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (result.outputCut)
        lines.push_back("(output cut after " + std::to_string(kOutputLimit) + " bytes)");
    return lines;
}

std::string shellQuote(std::string_view text) {
    bool plain = !text.empty();
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            plain = false;
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace platform::dos
