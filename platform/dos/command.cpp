#include "platform/dos/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos/code_page.h"
#include "platform/dos/dos.h"

namespace platform::dos {
namespace {

constexpr const char* kDefaultShell = "/bin/sh";
constexpr const char* kNullDevice = "/dev/null";
constexpr int kCannotRun = 127;  // what shells report for a command they cannot start

bool endsWord(std::string_view line, size_t at) {
    return at == line.size() ||
           std::string_view(" \t;&|<>)").find(line[at]) != std::string_view::npos;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeCommand(const char* shell, const char* const* arguments) {
    ::setsid();  // no controlling terminal: the command cannot read the keyboard via /dev/tty
    int input = ::open(kNullDevice, O_RDONLY);
    if (input >= 0 && input != STDIN_FILENO) {
        ::dup2(input, STDIN_FILENO);
        ::close(input);
    }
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

int runInterpreter(std::string_view commandLine) {
    const char* comspec = std::getenv("COMSPEC");
    std::string shell = comspec != nullptr && *comspec != '\0' ? comspec : kDefaultShell;
    std::string line = translateNullDevice(commandLine);
    const char* arguments[] = {shell.c_str(), "-c", line.c_str(), nullptr};

    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) becomeCommand(shell.c_str(), arguments);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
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
