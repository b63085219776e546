#pragma once
// The first-run dialog over an empty changer table: it asks whether to add a disc
// now, then for the first drive letter and a disc number, and appends one record.

#include <string_view>

#include "data/table_handle.h"
#include "tui/text_window.h"

// The dialog window: (15, 6) - (65, 16) in yellow on blue, its console on the
// frame's interior. Every console operation is bracketed by activate and
// restoreTextState, so the caller's text state survives it.
class AddDiskDialog : public DialogWindow {
  public:
    AddDiskDialog();

    void clearText();
    void newLine();
    void write(std::string_view text);
};

// Shows the dialog, appends one record to `changers` and puts back the screen
// under it. Throws RunAbort (screen mode 1) when the user declines; the table is
// then untouched.
void runAddDiskDialog(data::TableHandle& changers);

// The first-run question: 'Y' or 'N', echoed as typed.
char askAddNow(AddDiskDialog& dialog);
