#include "platform/dos/dos.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform::dos {
namespace {

// Minimal host services; drive mapping and case-insensitive lookup come later.
class HostServices : public DosServices {
public:
    std::unique_ptr<Search> findFirst(std::string_view, uint8_t) override { return nullptr; }
    std::string hostPath(std::string_view dosPath) override {
        std::string path(dosPath);
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }
    bool fileExists(std::string_view dosPath) override {
        struct stat st {};
        return ::stat(hostPath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    bool makeDirectory(std::string_view dosPath) override {
        return ::mkdir(hostPath(dosPath).c_str(), 0777) == 0;
    }
    int runCommand(std::string_view commandLine) override {
        return std::system(std::string(commandLine).c_str());
    }
};

std::unique_ptr<DosServices>& installed() {
    static std::unique_ptr<DosServices> services = std::make_unique<HostServices>();
    return services;
}

}  // namespace

DosServices& services() { return *installed(); }

void installServices(std::unique_ptr<DosServices> replacement) {
    installed() = replacement ? std::move(replacement) : std::make_unique<HostServices>();
}

}  // namespace platform::dos
