/*
 * Tests the input form and its string and integer fields, with keys coming from the scripted
 * keyboard. A form draws labelled fields, moves around them as a ring with Enter and the movement
 * keys, and returns only on a key that something else registered with the key dispatcher. The
 * form's own hold on the movement keys must be gone after run(), and registrations made before it
 * stay in force; the tests check both through dispatchKey.
 */
#include "tui/input_field.h"

#include "toolkit_fixture.h"

using platform::Key;

namespace {

// These are the keys a running form moves with, and none may stay registered after run() unless
// the test registered it itself.
constexpr int kMovementKeys[] = {keyCode(Key::Up), keyCode(Key::Down), keyCode(Key::PgUp),
                                 keyCode(Key::PgDn)};

class InputFieldTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        fill('.', 0x07);
        console::setTextColour(14);
        console::setBackground(1);
    }
    // A key counts as registered when dispatchKey reports it as handled.
    static bool anyMovementKeyRegistered() {
        for (int key : kMovementKeys)
            if (keyDispatcher->dispatchKey(key)) return true;
        return false;
    }
};

TEST_F(InputFieldTest, FormWrapsAndEndsOnlyOnAKeySomeoneElseRegistered) {
    keyDispatcher->upperCase = true;
    keyDispatcher->registerKey(keyCode(Key::Esc));
    std::string letter;
    int32_t number = 0;
    InputForm form(4, 7);
    form.addStringField("Letter", letter, 5, 3, 1);
    IntegerField* numberField = form.addIntegerField("Number", number, 5, 4, 3);
    // Enter on the last field wraps to the first; Up on the first goes to the last.
    pressKeys({'d', keyCode(Key::Enter), '7', keyCode(Key::Enter), keyCode(Key::Up), '8',
               keyCode(Key::Esc)});
    // Trace: 'd' fills Letter, stored as "D" because upperCase is on. Enter moves to Number, '7'
    // is typed, Enter wraps to Letter, and Up from the first field goes to Number, where 8 ends as
    // the value. Esc, registered above, ends the run with Number current.
    const int key = form.run();
    keyDispatcher->unregisterKey(keyCode(Key::Esc));

    EXPECT_EQ(key, keyCode(Key::Esc));
    EXPECT_EQ(letter, "D");
    EXPECT_EQ(number, 8);
    EXPECT_EQ(form.currentField(), numberField);
    EXPECT_FALSE(anyMovementKeyRegistered());
    // Letter's width is 1 and Number's is 3, so the value colour 0x74 covers one and three cells.
    // The labels take the console colour 0x1E set in SetUp.
    EXPECT_EQ(picture(5, 3, 15, 4), (Picture{"Letter D...", "Number 8  ."}));
    EXPECT_EQ(colours(5, 3, 15, 4, {{0x07, '.'}, {0x1E, 'L'}, {0x74, 'v'}}),
              (Picture{"LLLLLLLv...", "LLLLLLLvvv."}));
}

// Older registrations of the movement keys stay and, being oldest, are the ones
// dispatched: their handlers show which field each key left.
TEST_F(InputFieldTest, MovementKeysStepThroughTheRingBothWays) {
    std::vector<int> leftRows;
    for (int movementKey : kMovementKeys)
        keyDispatcher->registerKey(movementKey, [&] { leftRows.push_back(console::cursorRow()); });
    keyDispatcher->registerKey(keyCode(Key::Esc));
    std::string a, b, c;
    InputForm form;
    for (auto [value, row] : {std::pair{&a, 3}, {&b, 4}, {&c, 5}})
        form.addStringField("Field", *value, 5, row, 4);
    pressKeys({keyCode(Key::Down), keyCode(Key::PgDn), keyCode(Key::Enter), keyCode(Key::Up),
               keyCode(Key::PgUp), keyCode(Key::Enter), keyCode(Key::Down), keyCode(Key::Esc)});
    EXPECT_EQ(form.run(), keyCode(Key::Esc));
    // The rows the keys left, starting on row 3: Down leaves 3 for 4, PgDn leaves 4 for 5, and
    // Enter wraps to 3 without recording. Up then leaves 3 for 5 and PgUp leaves 5 for 4. Enter
    // goes to 5, and Down leaves 5 and wraps to 3.
    EXPECT_EQ(leftRows, (std::vector<int>{3, 4, 3, 5, 5}));
    EXPECT_EQ(form.currentField()->row, 3);

    leftRows.clear();
    // After the run, all four of the test's own registrations still answer, so the form removed
    // only what it added.
    for (int movementKey : kMovementKeys) EXPECT_TRUE(keyDispatcher->dispatchKey(movementKey));
    EXPECT_EQ(leftRows.size(), 4u);
    for (int movementKey : kMovementKeys) keyDispatcher->unregisterKey(movementKey);
    keyDispatcher->unregisterKey(keyCode(Key::Esc));
    EXPECT_FALSE(anyMovementKeyRegistered());
}

// A form with no fields returns 0 without reading the queued key or drawing anything.
TEST_F(InputFieldTest, EmptyFormEndsAtOnce) {
    InputForm form;
    const auto before = snapshot();
    pressKeys({'x'});
    EXPECT_EQ(form.run(), 0);
    EXPECT_EQ(keys().reads(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(anyMovementKeyRegistered());
}

TEST_F(InputFieldTest, FieldsShowTheirValues) {
    struct Case {
        const char* name;
        int32_t colour;  // text colour of the value area, -1 for none
        std::string text;
        int32_t number;
        Picture characters, attributes;
    };
    // Colour 4 on background 7 gives 0x74 ('v'). A width of 5 means -12 is followed by two
    // blanking cells, and 123456 is cut to 12345.
    const Case cases[] = {
        {"own colours blank the area",
         4,
         "AB",
         -12,
         {"Lbl AB   ..", "Num -12  .."},
         {"LLLLvvvvv..", "LLLLvvvvv.."}},
        {"no colours: the current ones, no blanking",
         -1,
         "AB",
         0,
         {"Lbl AB.....", "Num 0......"},
         {"LLLLLL.....", "LLLLL......"}},
        {"a value longer than the field shows only what fits",
         4,
         "ABCDEFG",
         123456,
         {"Lbl ABCDE..", "Num 12345.."},
         {"LLLLvvvvv..", "LLLLvvvvv.."}},
    };
    for (const auto& c : cases) {
        fill('.', 0x07);
        std::string text = c.text;
        int32_t number = c.number;
        StringField textField;
        IntegerField numberField;
        textField.value = &text;
        numberField.value = &number;
        textField.label = "Lbl ";
        numberField.label = "Num ";
        for (InputField* field : std::initializer_list<InputField*>{&textField, &numberField}) {
            field->column = 5;
            field->row = field == &textField ? 3 : 4;
            field->width = 5;
            // -1 leaves the value in the console colour 0x1E with no blanking, so its cells read
            // 'L' like the label's.
            field->textColour = c.colour;
            field->background = 7;
            field->draw();
        }
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture(5, 3, 15, 4), c.characters);
        EXPECT_EQ(colours(5, 3, 15, 4, {{0x07, '.'}, {0x1E, 'L'}, {0x74, 'v'}}), c.attributes);
    }
}

}  // namespace
