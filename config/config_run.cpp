#include "config/config_run.h"

#include <algorithm>
#include <array>

#include "config/add_disk_dialog.h"
#include "config/changer_list_screen.h"
#include "console/message_console.h"
#include "data/control_tables.h"
#include "data/run_abort.h"
#include "data/table_handle.h"
#include "platform/dos/dos.h"
#include "tui/backdrop.h"
#include "tui/key_dispatcher.h"

namespace {

// The last screen row holding anything but blanks; 0 for a blank screen.
int lastRowInUse() {
    constexpr int kColumns = 80, kRows = 25;
    std::array<uint8_t, kColumns * kRows * 2> cells{};
    console::readScreenRect(1, 1, kColumns, kRows, cells.data());
    for (int row = kRows; row >= 1; --row)
        for (int column = 0; column < kColumns; ++column)
            if (cells[((row - 1) * kColumns + column) * 2] != ' ') return row;
    return 0;
}

}  // namespace

void runConfiguration() {
    keyDispatcher->upperCase = true;

    // The registry is not needed here: only the installer's two other tables.
    auto& dos = platform::dos::services();
    const std::string changerTable = data::tables::kChangers.dosPath();
    if (!dos.fileExists(data::tables::kSettings.dosPath()) || !dos.fileExists(changerTable)) {
        console::writeText("\r\nPlease run VTX-DOS.EXE to install Vantorix.\r\n");
        throw data::RunAbort{0};
    }

    data::TableHandle changers(changerTable);
    // Present but not readable (damaged, no permission): every screen would work on
    // a table that is not there, so stop with the reason left on the screen.
    if (changers.openAtTop() != 0 || !changers.engineTable) {
        // The engine may have shown its own report (and put the cursor back): the message
        // goes under whatever the screen holds, so neither covers the other.
        console::messages.setCursor(1, std::max(lastRowInUse(), 1));
        console::messages.newLine()
            .write("Cannot open the changer table ")
            .write(std::string_view(changerTable))
            .write(".");
        throw data::RunAbort{0};
    }

    paintBackdrop("Tallisk");
    // Records marked for deletion count: such a table is not a first run.
    if (data::recordCount(changers.engineTable) == 0) runAddDiskDialog(changers);

    {
        ChangerListScreen screen(changers);
        screen.setup();
        screen.run();
    }
    changers.close();
}
