/*
 * Finds the CTL folder and its lock file under dir in any letter case, takes the run lock through
 * platform::lockForRun and turns the lock's state into an exit status and message, as the main
 * program's own lock does.
 */
#include "app/tool/folder_lock.h"

#include "platform/dos/host_folder.h"
#include "platform/process_start.h"

namespace tool {

int lockWorkingFolder(const std::string& dir, std::string& message) {
    // Found in any letter case, as tallisk finds the control tables.
    const std::string folder = platform::dos::findHostName(dir, "CTL");
    if (folder.empty()) return 0;
    const std::string ctl = dir + "/" + folder;
    std::string name = platform::dos::findHostName(ctl, "TALLISK.LCK");
    // When no lock file exists in any case, the capitalised name is passed to lockForRun.
    if (name.empty()) name = "TALLISK.LCK";
    const platform::RunLock lock = platform::lockForRun(ctl + "/" + name);
    switch (lock.state) {
        case platform::RunLockState::Held:
        case platform::RunLockState::NoFolder:
            return 0;
        case platform::RunLockState::Busy:
            message =
                "Another Tallisk run is using this working folder (CTL/TALLISK.LCK is locked); "
                "try again when it has finished.";
            return kLockBusy;
        case platform::RunLockState::Failed:
            break;
    }
    message = "tallisk-tool: cannot lock " + ctl + "/" + name + ": " + lock.detail;
    return 2;
}

}  // namespace tool
