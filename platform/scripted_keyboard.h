#pragma once
// Keys from a script, for tests: each readKey takes the next; an empty script has
// no more keys.

#include <deque>
#include <initializer_list>

#include "platform/keyboard.h"

namespace platform {

class ScriptedKeyboard : public Keyboard {
  public:
    ScriptedKeyboard() = default;
    ScriptedKeyboard(std::initializer_list<int> keys) : keys_(keys) {}
    void push(int key) { keys_.push_back(key); }
    int readKey() override {
        ++reads_;
        if (keys_.empty()) return 0;
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool empty() const { return keys_.empty(); }
    int reads() const { return reads_; }

  private:
    std::deque<int> keys_;
    int reads_ = 0;
};

}  // namespace platform
