#pragma once
// A fresh in-memory screen and a scripted keyboard for each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/scripted_keyboard.h"
#include "platform/text_service.h"

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::textService() = platform::TextService();
        auto keys = std::make_unique<platform::ScriptedKeyboard>();
        keyboard_ = keys.get();
        platform::installKeyboard(std::move(keys));
    }
    void TearDown() override { platform::installKeyboard(nullptr); }

    void pressKeys(std::initializer_list<int> keys) {
        for (int key : keys) keyboard_->push(key);
    }
    platform::ScriptedKeyboard& keys() { return *keyboard_; }

    static uint8_t charAt(int column, int row) {
        return platform::textService().cells()[((row - 1) * 80 + column - 1) * 2];
    }
    static uint8_t attributeAt(int column, int row) {
        return platform::textService().cells()[((row - 1) * 80 + column - 1) * 2 + 1];
    }
    // The characters of one screen row from `column`, `length` cells long.
    static std::string textAt(int column, int row, int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += static_cast<char>(charAt(column + i, row));
        return text;
    }
    // A region as text lines, for comparing with a small picture in the test.
    static std::vector<std::string> region(int left, int top, int right, int bottom) {
        std::vector<std::string> lines;
        for (int row = top; row <= bottom; ++row)
            lines.push_back(textAt(left, row, right - left + 1));
        return lines;
    }
    // The attributes of a region, one hex digit pair per cell.
    static std::vector<std::string> attributes(int left, int top, int right, int bottom) {
        static const char* hex = "0123456789ABCDEF";
        std::vector<std::string> lines;
        for (int row = top; row <= bottom; ++row) {
            std::string line;
            for (int column = left; column <= right; ++column) {
                const uint8_t a = attributeAt(column, row);
                line += hex[a >> 4];
                line += hex[a & 15];
                if (column < right) line += ' ';
            }
            lines.push_back(line);
        }
        return lines;
    }
    static console::TextState state() {
        console::TextState s;
        console::captureTextState(s);
        return s;
    }

  private:
    platform::ScriptedKeyboard* keyboard_ = nullptr;
};
