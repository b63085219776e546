#pragma once
// All keyboard input of the interactive screens: the hot-key table that decides
// which keys end an edit, and the line editors for texts and integers.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "console/console.h"

// The three input operations every screen reads keys through.
class KeyboardInput : public console::ScreenObject {
  public:
    // A key among `accepted`, or any key when it is empty.
    virtual int readKey(std::string_view accepted = {}) = 0;
    // Edits `text` in place at the cursor; returns the key that ended the edit.
    virtual int editText(std::string& text, int maxLength) = 0;
    virtual int editInteger(int32_t& value, int maxLength) = 0;
};

class KeyDispatcher : public KeyboardInput {
  public:
    using Handler = std::function<void()>;

    // Adds an entry at the newest end; a key may be registered more than once.
    void registerKey(int key, Handler handler = nullptr);
    // Removes the newest entry with `key`, if any.
    void unregisterKey(int key);
    // Runs the handler of the oldest entry with `key`; false when there is none.
    bool dispatchKey(int key);

    int readKey(std::string_view accepted = {}) override;
    // Enter or a dispatched hot key ends an edit and is returned; Key::None is
    // returned when no key can come any more. The value is written back either way.
    int editText(std::string& text, int maxLength) override;
    int editInteger(int32_t& value, int maxLength) override;

    // Typed characters are inserted (set) or overwrite; kept from edit to edit.
    bool insertMode = false;
    // Typed letters are stored as capitals.
    bool upperCase = false;

  private:
    struct HotKey {
        int32_t key;
        Handler handler;
    };

    void beginEdit();
    // Ends the edit on Enter, Key::None or a hot key.
    bool endsEdit(int key);
    void moveToPosition();
    // Draws the part of `text` (starting at edit position `from`) that fits the field.
    void writeInField(int from, std::string_view text, int maxLength);
    // A blank at edit position `at` when it lies inside the field.
    void blankInField(int at, int maxLength);
    void typeChar(char ch, int maxLength);
    void applyEditKey(int key, int maxLength);
    void wipe(int maxLength);

    std::list<HotKey> hotKeys_;  // oldest first
    std::string workText_;
    int16_t startColumn_ = 1;
    int16_t startRow_ = 1;
    int16_t position_ = 0;
};

// The one dispatcher, built during static initialisation and never destroyed.
extern KeyDispatcher* const keyDispatcher;
