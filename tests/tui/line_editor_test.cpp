/*
 * Drives the line editor of KeyDispatcher with queued key presses. Each case fills the screen with
 * dots, queues keys, puts the cursor at column 10 of row 5 and calls editText or editInteger. It
 * then checks the edited value, the key that ended the edit, six cells of that row, the cursor
 * column and the cursor shape. Letters are upper-cased, a registered key ends an edit as Enter
 * does, and insert mode toggled during one edit stays set for the next. When the queue runs dry
 * the edit ends with Key::None.
 */
#include <vector>

#include "toolkit_fixture.h"
#include "tui/key_dispatcher.h"

using platform::Key;

namespace {

// Edits start at column 10 of row 5 on a screen of dots; the picture shows
// columns 10-15 of that row afterwards.
constexpr int kColumn = 10, kRow = 5;

class LineEditorTest : public ToolkitTest {
  protected:
    // Esc is registered here so that it ends an edit like Enter, and upperCase makes every typed
    // letter appear in capitals.
    void SetUp() override {
        ToolkitTest::SetUp();
        fill('.', 0x07);
        editor.upperCase = true;
        editor.registerKey(keyCode(Key::Esc));
    }
    // The edit starts wherever the cursor stands, and every picture and cursor column below is
    // read relative to column 10.
    void startAt() { console::moveCursor(kColumn, kRow); }
    // Keys are queued in order; the editor reads them one at a time, and each case expects the
    // queue to be empty afterwards.
    void press(const std::vector<int>& sequence) {
        for (int key : sequence) keys().push(key);
    }

    KeyDispatcher editor;
};

TEST_F(LineEditorTest, EditsText) {
    // maxLength is the field width in cells, endKey the value editText returns, row the cells at
    // columns 10-15 afterwards, and cursorColumn where the cursor ends.
    struct Case {
        const char* name;
        const char* text;
        int maxLength;
        bool insert;
        std::vector<int> keys;
        const char* result;
        int endKey;
        const char* row;
        int cursorColumn;
    };
    // As a worked case, take the two-cell field with "abc". 'a' and 'b' fill it, the cursor stays
    // on the second cell, and 'c' overwrites 'B', giving "AC" with the cursor at 11. When typing
    // wipes "AB", a blank covers the old 'B' cell. An overlong "ABCDEF" in three cells shows only
    // "ABC".
    const Case cases[] = {
        {"typing first wipes the old value",
         "AB",
         5,
         false,
         {'x', keyCode(Key::Enter)},
         "X",
         keyCode(Key::Enter),
         "X ....",
         11},
        {"an editing key first keeps it",
         "AB",
         5,
         false,
         {keyCode(Key::Right), 'x', keyCode(Key::Enter)},
         "AX",
         keyCode(Key::Enter),
         "AX....",
         12},
        {"Right never steps behind the text",
         "AB",
         5,
         false,
         {keyCode(Key::Right), keyCode(Key::Right), 'x', keyCode(Key::Enter)},
         "AX",
         keyCode(Key::Enter),
         "AX....",
         12},
        {"one-cell field keeps the cursor on its cell",
         "",
         1,
         false,
         {'d', 'e', keyCode(Key::Enter)},
         "E",
         keyCode(Key::Enter),
         "E.....",
         10},
        {"a registered key ends and keeps the edit",
         "AB",
         5,
         false,
         {'c', keyCode(Key::Esc)},
         "C",
         keyCode(Key::Esc),
         "C ....",
         11},
        {"End on a full field stays on the last cell",
         "ABC",
         3,
         false,
         {keyCode(Key::End), keyCode(Key::Enter)},
         "ABC",
         keyCode(Key::Enter),
         "ABC...",
         12},
        {"overwrite at the end of a full field",
         "ABC",
         3,
         false,
         {keyCode(Key::End), 'x', 'y', keyCode(Key::Enter)},
         "ABY",
         keyCode(Key::Enter),
         "ABY...",
         12},
        {"insert into a full field pushes the last out",
         "ABC",
         3,
         true,
         {keyCode(Key::Home), 'x', keyCode(Key::Enter)},
         "XAB",
         keyCode(Key::Enter),
         "XAB...",
         11},
        {"insert into a short field",
         "AB",
         5,
         true,
         {keyCode(Key::Left), 'x', 'y', keyCode(Key::Enter)},
         "XYAB",
         keyCode(Key::Enter),
         "XYAB..",
         12},
        {"Backspace closes the gap",
         "ABC",
         5,
         false,
         {keyCode(Key::End), keyCode(Key::Left), keyCode(Key::Backspace), keyCode(Key::Enter)},
         "AC",
         keyCode(Key::Enter),
         "AC ...",
         11},
        {"Delete closes the gap",
         "ABC",
         5,
         false,
         {keyCode(Key::Home), keyCode(Key::Delete), keyCode(Key::Enter)},
         "BC",
         keyCode(Key::Enter),
         "BC ...",
         10},
        {"the last cell of a full field takes further keys",
         "",
         2,
         false,
         {'a', 'b', 'c', keyCode(Key::Enter)},
         "AC",
         keyCode(Key::Enter),
         "AC....",
         11},
        {"other keys do nothing",
         "AB",
         5,
         false,
         {keyCode(Key::F1), keyCode(Key::Up), 1, keyCode(Key::Enter)},
         "AB",
         keyCode(Key::Enter),
         "AB....",
         10},

        // A value longer than the field (from a wider table field): nothing is drawn
        // past the field's cells, and a value left alone is kept whole.
        {"an overlong value shows only what fits",
         "ABCDEF",
         3,
         false,
         {keyCode(Key::Esc)},
         "ABCDEF",
         keyCode(Key::Esc),
         "ABC...",
         10},
        {"typing over an overlong value wipes only the field",
         "ABCDEF",
         3,
         false,
         {'x', keyCode(Key::Enter)},
         "X",
         keyCode(Key::Enter),
         "X  ...",
         11},
        {"Delete in an overlong value redraws only the field",
         "ABCDEF",
         3,
         false,
         {keyCode(Key::Delete), keyCode(Key::Enter)},
         "BCDEF",
         keyCode(Key::Enter),
         "BCD...",
         10},
        {"Backspace in an overlong value redraws only the field",
         "ABCDEF",
         3,
         false,
         {keyCode(Key::End), keyCode(Key::Backspace), keyCode(Key::Enter)},
         "ACDEF",
         keyCode(Key::Enter),
         "ACD...",
         11},
        {"insert into an overlong value redraws only the field",
         "ABCDEF",
         3,
         true,
         {keyCode(Key::Home), 'x', keyCode(Key::Enter)},
         "XABCDE",
         keyCode(Key::Enter),
         "XAB...",
         11},
    };
    // SetUp runs again for each case to restore the dotted screen. insertMode is set for every
    // case because SetUp does not touch it, and otherwise it would carry over from the previous
    // case.
    for (const auto& c : cases) {
        SetUp();
        editor.insertMode = c.insert;
        std::string text = c.text;
        press(c.keys);
        startAt();
        const int key = editor.editText(text, c.maxLength);
        // The trace attaches the case name to any failure reported below it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(key, c.endKey);
        EXPECT_EQ(picture(kColumn, kRow, kColumn + 5, kRow), Picture{c.row});
        EXPECT_EQ(console::cursorColumn(), c.cursorColumn);
        // Whatever the insert mode, the cursor shape is CursorHidden once the edit returns.
        EXPECT_EQ(platform::textService().cursorShape(), platform::CursorHidden);
        // Every queued key, including the one that ended the edit, has been consumed.
        EXPECT_TRUE(keys().empty());
    }
}

// Only digits and a minus in the first position are accepted, and an empty text reads as 0.
TEST_F(LineEditorTest, EditsIntegers) {
    struct Case {
        const char* name;
        int32_t value;
        int maxLength;
        std::vector<int> keys;
        int32_t result;
        const char* row;
    };
    // In the first case, '1' wipes the 5, '1','2','3' fill the three cells, and '4' overwrites the
    // last cell as it would in a text edit, so the value is 124.
    const Case cases[] = {
        {"5 and 1234 in a three-digit field",
         5,
         3,
         {'1', '2', '3', '4', keyCode(Key::Enter)},
         124,
         "124..."},
        {"minus at the start", 5, 3, {'-', '7', keyCode(Key::Enter)}, -7, "-7...."},
        {"minus anywhere else is ignored",
         12,
         3,
         {keyCode(Key::Right), '-', keyCode(Key::Enter)},
         12,
         "12...."},
        {"minus after a digit is ignored",
         0,
         3,
         {'3', '-', '4', keyCode(Key::Enter)},
         34,
         "34...."},
        {"an empty text is 0", 7, 3, {keyCode(Key::Delete), keyCode(Key::Enter)}, 0, " ....."},
        {"letters are not taken", 5, 3, {'a', keyCode(Key::Enter)}, 5, "5....."},
        {"negative values show their sign", -12, 4, {keyCode(Key::Enter)}, -12, "-12..."},
    };
    for (const auto& c : cases) {
        SetUp();
        int32_t value = c.value;
        press(c.keys);
        startAt();
        // Enter ends every case, so editInteger must return it each time.
        EXPECT_EQ(editor.editInteger(value, c.maxLength), keyCode(Key::Enter)) << c.name;
        EXPECT_EQ(value, c.result) << c.name;
        EXPECT_EQ(picture(kColumn, kRow, kColumn + 5, kRow), Picture{c.row}) << c.name;
    }
}

// A hot-key handler sees the cursor shape in the middle of an edit.
TEST_F(LineEditorTest, InsertModeCarriesOverToTheNextEdit) {
    std::vector<uint16_t> shapes;
    editor.registerKey(keyCode(Key::Down),
                       [&] { shapes.push_back(platform::textService().cursorShape()); });
    std::string text = "CD";
    // Four edits run on the same text. In the first, Down sees the default underline shape. In the
    // second, Insert is pressed before Down, so Down sees a block. In the third, Down sees a block
    // again without Insert being pressed. The fourth, still in insert mode, puts X before "CD" at
    // Home.
    for (const std::vector<int>& sequence :
         {std::vector<int>{keyCode(Key::Down)},
          std::vector<int>{keyCode(Key::Insert), keyCode(Key::Down)},
          std::vector<int>{keyCode(Key::Down)},
          std::vector<int>{keyCode(Key::Home), 'x', keyCode(Key::Enter)}}) {
        press(sequence);
        startAt();
        editor.editText(text, 5);
    }
    EXPECT_EQ(shapes, (std::vector<uint16_t>{platform::CursorUnderline, platform::CursorBlock,
                                             platform::CursorBlock}));
    EXPECT_EQ(text, "XCD");
}

// Only 'q' is queued. The text edit takes it, wiping "AB", then runs out of keys and returns
// Key::None while keeping "Q". The integer edit finds no keys at all and leaves 4 untouched.
TEST_F(LineEditorTest, EndOfInputEndsTheEdit) {
    std::string text = "AB";
    int32_t number = 4;
    press({'q'});
    startAt();
    EXPECT_EQ(editor.editText(text, 5), keyCode(Key::None));
    EXPECT_EQ(text, "Q");
    startAt();
    EXPECT_EQ(editor.editInteger(number, 3), keyCode(Key::None));
    EXPECT_EQ(number, 4);
}

}  // namespace
