// Every toolkit operation leaves the caller's text window, colours, cursor shape
// and cursor position as it found them.

#include <cstdio>
#include <functional>

#include "table_fixture.h"
#include "tui/backdrop.h"
#include "tui/input_field.h"
#include "tui/text_window.h"

using platform::Key;

namespace {

// Puts every part of a TextState in one string, so a failed comparison shows which part changed;
// snprintf cuts the text to fit the 96-byte buffer.
std::string describe(const console::TextState& s) {
    char text[96];
    std::snprintf(text, sizeof text, "window %d,%d-%d,%d colours %d/%d shape %04x cursor %d,%d",
                  s.left, s.top, s.right, s.bottom, s.textColour, s.background,
                  static_cast<uint16_t>(s.cursorShape), s.column, s.row);
    return text;
}

using ScreenDisciplineTest = TableToolkitTest;

TEST_F(ScreenDisciplineTest, EveryOperationLeavesTheTextStateAsItFoundIt) {
    std::string text = "AB";
    int32_t number = 42;
    // Each call builds a fresh field over the shared text and number, so a value edited by one
    // operation carries into the later ones.
    auto stringField = [&] {
        StringField field;
        field.label = "Text ";
        field.column = 10, field.row = 12, field.width = 4;
        field.textColour = 4, field.background = 7;
        field.value = &text;
        return field;
    };
    auto integerField = [&] {
        IntegerField field;
        field.label = "Number ";
        field.column = 10, field.row = 13, field.width = 3;
        field.value = &number;
        return field;
    };
    DialogWindow dialog(15, 6, 65, 16);
    // The console area is the dialog's inside, one cell in from its frame on each side.
    dialog.console().setArea(16, 7, 64, 15);

    // The operations run in array order on the one dialog, which is shown before it is written to,
    // activated and finally hidden.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"window draw", [] { TextWindow(2, 2, 30, 10).draw(); }},
        {"dialog show", [&] { dialog.show(); }},
        {"dialog console", [&] { dialog.console().clear().newLine().write("Hello"); }},
        {"dialog activate and restore",
         [&] {
             dialog.activate();
             console::writeText("inside");
             dialog.restoreTextState();
         }},
        {"dialog hide", [&] { dialog.hide(); }},
        {"backdrop", [] { paintBackdrop("Tallisk"); }},
        {"legend",
         [] {
             KeyLegend legend;
             legend.addEntry("A", "dd");
             legend.addEntry("E", "dit");
             legend.draw();
         }},
        {"text field draw", [&] { stringField().draw(); }},
        {"integer field draw", [&] { integerField().draw(); }},
        {"text field edit",
         [&] {
             pressKeys({'x', keyCode(Key::Insert), keyCode(Key::Enter)});
             stringField().edit();
         }},
        {"integer field edit",
         [&] {
             pressKeys({'7', keyCode(Key::Enter)});
             integerField().edit();
         }},
        {"form run",
         [&] {
             InputForm form;
             form.addStringField("Text", text, 10, 12, 4);
             form.addIntegerField("Number", number, 10, 13, 3);
             // Esc is registered only for the form run, so that it ends the run, and is removed
             // afterwards so later operations find the dispatcher unchanged.
             keyDispatcher->registerKey(keyCode(Key::Esc));
             pressKeys({'y', keyCode(Key::Down), '5', keyCode(Key::Esc)});
             form.run();
             keyDispatcher->unregisterKey(keyCode(Key::Esc));
         }},
        {"browser run",
         [&] {
             ListBrowser browser(makeTable(30));
             changerLayout(browser);
             pressKeys({keyCode(Key::PgDn), keyCode(Key::End), keyCode(Key::Up), 'x',
                        keyCode(Key::Home), 'q'});
             browser.run();
         }},
        {"browser on an empty table",
         [&] {
             // No layout is set here; 'x' is the single key the empty-table message waits for.
             ListBrowser browser(makeTable(0));
             pressKeys({'x'});
             browser.run();
         }},
    };
    // Before each operation a distinctive state is set: an inner window, colour 11 on background
    // 5, a block cursor at 7,4. Each operation must leave exactly this state behind and consume
    // all of its queued keys.
    for (const auto& [name, operation] : operations) {
        console::setTextWindow(3, 2, 78, 23);
        console::setTextColour(11);
        console::setBackground(5);
        console::setCursorShape(platform::CursorBlock);
        console::moveCursor(7, 4);
        const console::TextState before = state();
        operation();
        // Comparing described strings rather than the states makes the failure message list every
        // field.
        EXPECT_EQ(describe(state()), describe(before)) << name;
        EXPECT_TRUE(keys().empty()) << name;
    }
}

}  // namespace
