#pragma once
// Labelled values edited in place, and forms that move the user between them.
// A field edits the caller's variable through a pointer and keeps no copy.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"

class InputField : public console::ScreenObject {
  public:
    // Shows the label in the current colours, then the value in the field's.
    virtual void draw() = 0;
    // Lets the user edit the value; returns the key that ended the edit.
    virtual int edit() = 0;

    // The value area starts right after the label.
    int valueColumn() const { return column + static_cast<int>(label.size()); }
    bool hasColours() const { return textColour > -1; }

    std::string label;  // the prompt and one blank
    int32_t width = 0;  // cells of the value area, the editor's maximum length
    int16_t column = 0, row = 0;
    // -1: the value is drawn in whatever colours are current.
    int32_t textColour = -1, background = -1;

  protected:
    void drawField(std::string_view valueText);
    // Brackets the kind's line editor (called with the cursor on the value area).
    template <typename Editor>
    int editField(Editor runEditor) {
        saveTextState();
        if (hasColours()) paintValueArea();
        console::moveCursor(valueColumn(), row);
        const int key = runEditor();
        restoreTextState();
        return key;
    }

  private:
    void paintValueArea();
};

class StringField : public InputField {
  public:
    void draw() override;
    int edit() override;

    std::string* value = nullptr;
};

class IntegerField : public InputField {
  public:
    void draw() override;
    int edit() override;

    int32_t* value = nullptr;
};

// A group of fields run as one dialog: Enter, Down and PgDn go to the next
// field, Up and PgUp to the previous one (both wrap); any other key that ends
// an edit (one registered by someone else, such as Esc) ends the dialog.
class InputForm {
  public:
    InputForm() = default;
    InputForm(int textColour, int background) { setColours(textColour, background); }
    InputForm(const InputForm&) = delete;
    InputForm& operator=(const InputForm&) = delete;

    // Colours given to the fields created afterwards.
    void setColours(int textColour, int background);

    StringField* addStringField(std::string_view prompt, std::string& value, int column, int row,
                                int width);
    IntegerField* addIntegerField(std::string_view prompt, int32_t& value, int column, int row,
                                  int width);

    void drawAll();
    // Starts at `start` (the first field when null or not in this form); returns
    // the key that ended the dialog, 0 for a form without fields.
    int run(InputField* start = nullptr);

    size_t fieldCount() const { return fields_.size(); }
    InputField* currentField() const { return currentField_; }

  private:
    using Ring = std::list<std::unique_ptr<InputField>>;

    void place(InputField& field, std::string_view prompt, int column, int row, int width);
    Ring::iterator find(const InputField* field);

    uint8_t textColour_ = 4;
    uint8_t background_ = 7;
    Ring fields_;  // creation order
    InputField* currentField_ = nullptr;
};
