/*
 * Holds the one keyboard the program reads keys from; until another is installed, a keyless one
 * answers every read with Key::None at once.
 */
#include "platform/keyboard.h"

namespace platform {

namespace {

class NoKeys : public Keyboard {
  public:
    int readKey() override { return keyCode(Key::None); }
};

std::unique_ptr<Keyboard>& installedKeyboard() {
    static std::unique_ptr<Keyboard> keys = std::make_unique<NoKeys>();
    return keys;
}

}  // namespace

Keyboard& keyboard() {
    return *installedKeyboard();
}

void installKeyboard(std::unique_ptr<Keyboard> keys) {
    // Null becomes the keyless keyboard, so keyboard() always has one; the keyboard it replaces is
    // destroyed.
    installedKeyboard() = keys ? std::move(keys) : std::make_unique<NoKeys>();
}

}  // namespace platform
