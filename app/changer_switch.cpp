// Bringing a changer disc into its drive with the installer's switching command.

#include "app/disc_indexer.h"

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
    ScreenImage screen;
    screen.save();
    if (command.find('>') == std::string::npos) command += " > NUL";
    const int status = platform::dos::services().runCommand(command);
    screen.restore();
    return status;
}
