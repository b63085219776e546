#include "config/config_run.h"

#include "config/add_disk_dialog.h"
#include "config/changer_list_screen.h"
#include "console/message_console.h"
#include "data/control_tables.h"
#include "data/run_abort.h"
#include "data/table_handle.h"
#include "platform/dos/dos.h"
#include "tui/backdrop.h"
#include "tui/key_dispatcher.h"

void runConfiguration() {
    keyDispatcher->upperCase = true;

    // The registry is not needed here: only the installer's two other tables.
    auto& dos = platform::dos::services();
    const std::string changerTable = tables::kChangers.dosPath();
    if (!dos.fileExists(tables::kSettings.dosPath()) || !dos.fileExists(changerTable)) {
        writeText("\r\nPlease run VTX-DOS.EXE to install Vantorix.\r\n");
        throw RunAbort{0};
    }

    TableHandle changers(changerTable);
    // Present but not readable (damaged, no permission): every screen would work on
    // a table that is not there, so stop with the reason left on the screen.
    if (changers.openAtTop() != 0 || !changers.engineTable) {
        console.newLine()
            .write("Cannot open the changer table ")
            .write(std::string_view(changerTable))
            .write(".");
        throw RunAbort{0};
    }

    paintBackdrop("Tallisk");
    // Records marked for deletion count: such a table is not a first run.
    if (recordCount(changers.engineTable) == 0) runAddDiskDialog(changers);

    {
        ChangerListScreen screen(changers);
        screen.setup();
        screen.run();
    }
    changers.close();
}
