// Bringing a changer disc into its drive with the installer's switching command.

#include "app/disc_indexer.h"
#include "data/message_console.h"

namespace {

void replaceFirst(std::string& text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

void DiscIndexer::switchDisc(char driveLetter, int32_t discNumber) {
    std::string command = switchCommand_;
    // The letter comes from the changer table: the shell must read it literally.
    const bool plainLetter =
        (driveLetter >= 'A' && driveLetter <= 'Z') || (driveLetter >= 'a' && driveLetter <= 'z');
    const std::string letter(1, driveLetter);
    replaceFirst(command, "%DRIVE%", plainLetter ? letter : platform::dos::shellQuote(letter));
    replaceFirst(command, "%DISKNUM%", formatNumber(discNumber));
    runCommand(command);
}

int DiscIndexer::runCommand(const std::string& commandLine) {
    std::string command = commandLine;
    saveWholeScreen();
    if (command.find('>') == std::string::npos) command += " > NUL";
    auto& dos = platform::dos::services();
    const int status = dos.runCommand(command);
    restoreWholeScreen();
    // What the command wrote (whatever its template did not redirect) is shown under the
    // drive's line, never inside it: a log keeps every line whole.
    for (std::string& line : dos.takeCommandOutput()) console.noteAfterLine(std::move(line));
    return status;
}
