#pragma once
// The changer list: one line per record of the changer table (deletion mark,
// drive letter, disc number) with commands to add a record, edit the current one
// in place and mark or unmark it for deletion. Esc packs the table and leaves.

#include <cstdint>
#include <string>

#include "data/table_handle.h"
#include "tui/input_field.h"
#include "tui/record_browser.h"

class ChangerListScreen : public RecordBrowser {
  public:
    // Takes a copy of the handle on the open changer table; the layout and colours
    // of the screen are set here, the title, menu and fields by setup.
    explicit ChangerListScreen(const data::TableHandle& changers);

    void setup();

    void addRecord();
    void editRecord();
    void toggleDelete();

  protected:
    uint8_t handleKey(int key) override;
    void drawRecord() override;

  private:
    void redrawLine();

    InputForm form{4, 7};
    std::string driveLetterText;
    int32_t diskNumberValue = 0;
    StringField* driveField = nullptr;
    IntegerField* diskField = nullptr;
};
