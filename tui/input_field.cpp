/*
 * Fields show a label and a value area clipped to their width, and edit the caller's variable
 * through the key dispatcher's line editors inside a save and restore of the text state. InputForm
 * owns its fields in creation order and gives each one its place and the form's current colours.
 * Its run draws every field, then registers the movement keys without handlers. The dispatcher
 * then treats them as hot keys, so each edit ends on one and returns it. The form moves to the
 * next or previous field on those keys and removes its registrations before returning.
 */
#include "tui/input_field.h"

#include <algorithm>

#include "tui/key_dispatcher.h"

using platform::Key;

namespace {

// The keys that move between the fields of a form, in registration order.
constexpr int kMovementKeys[] = {keyCode(Key::PgUp), keyCode(Key::Up), keyCode(Key::PgDn),
                                 keyCode(Key::Down)};

}  // namespace

// The label goes inside the bracket too, so that the caller's cursor is back
// where it was afterwards.
void InputField::drawField(std::string_view valueText) {
    // The label and value are drawn inside this bracket, so colour and cursor changes do not leak
    // to the caller.
    saveTextState();
    console::moveCursor(column, row);
    console::writeText(label);
    if (hasColours()) paintValueArea();
    console::moveCursor(valueColumn(), row);
    // Only what fits the value area: a wider value would run over what lies beside it.
    console::writeText(valueText.substr(0, static_cast<size_t>(std::max(width, 0))));
    restoreTextState();
}

void InputField::paintValueArea() {
    console::setTextColour(textColour);
    console::setBackground(background);
    console::moveCursor(valueColumn(), row);
    console::writeText(std::string(static_cast<size_t>(std::max(width, 0)), ' '));
}

void StringField::draw() {
    // A field with no variable draws an empty value area.
    drawField(value ? std::string_view(*value) : std::string_view());
}

int StringField::edit() {
    // A field without a variable still runs the editor on a scratch copy, and the edits are
    // dropped.
    return editField([this] {
        std::string scratch;
        return keyDispatcher->editText(value ? *value : scratch, width);
    });
}

void IntegerField::draw() {
    drawField(formatNumber(value ? *value : 0));
}

int IntegerField::edit() {
    return editField([this] {
        int32_t scratch = 0;
        return keyDispatcher->editInteger(value ? *value : scratch, width);
    });
}

void InputForm::setColours(int textColour, int background) {
    textColour_ = static_cast<uint8_t>(textColour);
    background_ = static_cast<uint8_t>(background);
}

void InputForm::place(InputField& field, std::string_view prompt, int column, int row, int width) {
    // The trailing blank makes valueColumn land one cell past the prompt: prompt "Name" at column
    // 10 puts the value at column 15.
    field.label = std::string(prompt) + ' ';
    field.column = static_cast<int16_t>(column);
    field.row = static_cast<int16_t>(row);
    field.width = width;
    // Colours are copied when the field is placed, so a later setColours changes only fields added
    // after it.
    field.textColour = textColour_;
    field.background = background_;
}

StringField* InputForm::addStringField(std::string_view prompt, std::string& value, int column,
                                       int row, int width) {
    auto field = std::make_unique<StringField>();
    place(*field, prompt, column, row, width);
    field->value = &value;
    fields_.push_back(std::move(field));
    // Returned as its own kind so the caller can keep a handle while the form keeps ownership.
    return static_cast<StringField*>(fields_.back().get());
}

IntegerField* InputForm::addIntegerField(std::string_view prompt, int32_t& value, int column,
                                         int row, int width) {
    auto field = std::make_unique<IntegerField>();
    place(*field, prompt, column, row, width);
    field->value = &value;
    fields_.push_back(std::move(field));
    return static_cast<IntegerField*>(fields_.back().get());
}

void InputForm::drawAll() {
    for (auto& field : fields_) field->draw();
}

InputForm::Ring::iterator InputForm::find(const InputField* field) {
    for (auto at = fields_.begin(); at != fields_.end(); ++at)
        if (at->get() == field) return at;
    // Falls back to the first field for a null or foreign start; for an empty form this is end().
    return fields_.begin();
}

int InputForm::run(InputField* start) {
    drawAll();
    // Registered without handlers: dispatchKey still reports them, so the editors end on these
    // keys and return them. Each later unregister removes the newest entry, leaving earlier
    // registrations by others in place.
    for (int key : kMovementKeys) keyDispatcher->registerKey(key);
    auto current = find(start);
    int key = 0;
    // An empty form skips the loop and returns 0.
    while (current != fields_.end()) {
        currentField_ = current->get();
        key = currentField_->edit();
        if (key == Key::Enter || key == Key::Down || key == Key::PgDn) {
            if (++current == fields_.end()) current = fields_.begin();
        } else if (key == Key::Up || key == Key::PgUp) {
            // Up on the first field wraps to the last.
            if (current == fields_.begin()) current = fields_.end();
            --current;
        } else {
            break;
        }
    }
    for (int movementKey : kMovementKeys) keyDispatcher->unregisterKey(movementKey);
    return key;
}
