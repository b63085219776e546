#pragma once
// The keyboard as DOS coded its keys: an ordinary key is its character code
// 1..255, an extended key its scan code * 256.

#include <memory>

namespace platform {

// The keys the program names.
enum class Key : int {
    // No key can arrive any more (no terminal, end of input).
    None = 0,
    Backspace = 8,
    Enter = 13,
    Esc = 27,
    F1 = 0x3B00,
    Home = 0x4700,
    Up = 0x4800,
    PgUp = 0x4900,
    Left = 0x4B00,
    Right = 0x4D00,
    End = 0x4F00,
    Down = 0x5000,
    PgDn = 0x5100,
    Insert = 0x5200,
    Delete = 0x5300,
};

// Keys travel as plain codes, ordinary ones among them.
constexpr int keyCode(Key key) {
    return static_cast<int>(key);
}
constexpr bool operator==(int code, Key key) {
    return code == keyCode(key);
}

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Blocks until a key arrives. Returns Key::None when no key can ever arrive
    // (no terminal, end of input): a wait for a key then never blocks.
    virtual int readKey() = 0;
};

Keyboard& keyboard();
// Installs the keyboard in use; null installs one that has no keys.
void installKeyboard(std::unique_ptr<Keyboard> keyboard);

}  // namespace platform
