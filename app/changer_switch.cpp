// Bringing a changer disc into its drive with the installer's switching command.

#include "app/disc_indexer.h"
#include "console/message_console.h"

namespace {

void replaceFirst(std::string& text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

bool isDriveLetter(char letter) {
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

void DiscIndexer::switchDisc(char driveLetter, int32_t discNumber) {
    // The letter comes from the changer table and goes into a shell command line: no
    // quoting survives every template (one that quotes '%DRIVE%' itself turns quotes
    // inside out), so anything but a letter never gets there.
    if (!isDriveLetter(driveLetter)) return;
    std::string command = switchCommand_;
    replaceFirst(command, "%DRIVE%", std::string(1, driveLetter));
    replaceFirst(command, "%DISKNUM%", formatNumber(discNumber));
    runCommand(command);
}

int DiscIndexer::runCommand(const std::string& commandLine) {
    std::string command = commandLine;
    console::ScreenImage screen;
    screen.save();
    if (command.find('>') == std::string::npos) command += " > NUL";
    auto& dos = platform::dos::services();
    const int status = dos.runCommand(command);
    screen.restore();
    // What the command wrote (whatever its template did not redirect) is shown under the
    // drive's line, never inside it: a log keeps every line whole.
    for (std::string& line : dos.takeCommandOutput())
        console::messages.noteAfterLine(std::move(line));
    return status;
}
