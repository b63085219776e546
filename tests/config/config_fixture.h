#pragma once
// The configuration screens under test: a scratch folder holding the control
// tables, the in-memory screen, and a keyboard whose script can stop to let the
// test look at the screen between two keys.

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/message_console.h"
#include "data/table_handle.h"
#include "support/scratch_folder.h"
#include "tui/key_dispatcher.h"
#include "tui/toolkit_fixture.h"

// Keys from a script; a negative entry runs the test's look at the screen instead.
class LookingKeyboard : public platform::Keyboard {
  public:
    int readKey() override {
        while (!keys.empty() && keys.front() < 0) {
            const auto look = looks_[static_cast<size_t>(-keys.front() - 1)];
            keys.pop_front();
            look();
        }
        if (keys.empty()) return keyCode(platform::Key::None);
        const int key = keys.front();
        keys.pop_front();
        return key;
    }
    int addLook(std::function<void()> look) {
        looks_.push_back(std::move(look));
        return -static_cast<int>(looks_.size());
    }

    std::deque<int> keys;

  private:
    std::vector<std::function<void()>> looks_;
};

// One changer record as stored: drive letter and disc number field texts.
struct Changer {
    const char* drive;
    const char* disk;
    bool deleted = false;
};

class ConfigTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        auto keyboard = std::make_unique<LookingKeyboard>();
        keyboard_ = keyboard.get();
        platform::installKeyboard(std::move(keyboard));
        fill('.', 0x07);
        console::messages.setCursor(1, 1);
        scratch_.enter();
    }
    void TearDown() override {
        scratch_.leave();
        // The list screen's Esc stays registered for the rest of a run.
        while (keyDispatcher->dispatchKey(keyCode(platform::Key::Esc)))
            keyDispatcher->unregisterKey(keyCode(platform::Key::Esc));
        ToolkitTest::TearDown();
    }

    void press(std::initializer_list<int> keys) {
        for (int key : keys) keyboard_->keys.push_back(key);
    }
    // A script entry that runs `look` when the program asks for the next key.
    int look(std::function<void()> check) { return keyboard_->addLook(std::move(check)); }
    bool keysLeft() const { return !keyboard_->keys.empty(); }

    // CTL\_MDC.DBF as the installer makes it (DRIVELTR, DISKNUM, NDXFILE), replacing
    // any earlier one; DISKNUM numeric or logical, DRIVELTR possibly wider.
    static void makeChangers(const std::vector<Changer>& records, char diskType = 'N',
                             int driveWidth = 1, const char* name = "CTL\\_MDC.DBF") {
        data::closeAllTables();
        makeFolderOf(name);
        data::TableHandle changers(name);
        changers.addField("DRIVELTR", 'C', driveWidth, 0);
        changers.addField("DISKNUM", diskType, 3, 0);
        changers.addField("NDXFILE", 'C', 12, 0);
        ASSERT_EQ(changers.create(), 0);
        for (const Changer& record : records) {
            data::appendStart(changers.engineTable);
            changers.field("DRIVELTR").assign(record.drive);
            changers.field("DISKNUM").assign(record.disk);
            if (record.deleted) data::markDeleted(changers.engineTable);
            data::append(changers.engineTable);
        }
        changers.close();
    }
    static void makeSettings(const char* name = "CTL\\_GSET.DBF") {
        makeFolderOf(name);
        data::TableHandle settings(name);
        settings.addField("XDISK_CMD", 'C', 60, 0);
        settings.addField("HIGHNDX", 'N', 6, 0);
        ASSERT_EQ(settings.create(), 0);
        data::appendBlank(settings.engineTable);
        settings.close();
    }
    // The changer table as python3-dbf reads it: "D|DRIVELTR|DISKNUM" for a
    // record marked for deletion, else " |...", one line per record.
    std::string readBack(const std::string& hostPath = "CTL/_MDC.DBF") const {
        return table_test::python(
            "import dbf\n"
            "t = dbf.Table('" +
            scratch_.dir().file(hostPath) +
            "'); t.open()\n"
            "for r in t:\n"
            "    print('D' if dbf.is_deleted(r) else ' ', r.driveltr.strip(),"
            " r.disknum, sep='|')\n");
    }
    std::string file(const std::string& name) const { return scratch_.dir().file(name); }
    // Everything on the screen, rows joined by newlines.
    static std::string screenText() {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += textAt(1, row, 80) + "\n";
        return text;
    }

  private:
    // The folder of a DOS name such as "CTL\\_MDC.DBF", in the case given.
    static void makeFolderOf(const std::string& name) {
        const size_t slash = name.find('\\');
        if (slash != std::string::npos) ::mkdir(name.substr(0, slash).c_str(), 0755);
    }

    LookingKeyboard* keyboard_ = nullptr;
    ScratchFolder scratch_;
};

// Attribute letters of the configuration screens.
inline const std::map<uint8_t, char> kConfigColours = {
    {0x07, '.'}, {0x1E, 'y'}, {0x1F, 'w'}, {0x14, 'r'}, {0x74, 'v'}, {0x08, 's'}, {0x79, 'b'}};
