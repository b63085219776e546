#pragma once
// The in-memory screen with a known background, and pictures of screen regions:
// characters as UTF-8 (box drawing as box drawing), attributes as one letter per
// cell from a small key.

#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/screen_fixture.h"
#include "tui/console_reporter.h"
#include "tui/key_dispatcher.h"

class ToolkitTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        keyDispatcher->insertMode = false;
        keyDispatcher->upperCase = false;
        data::installReporter(&consoleReporter());
    }
    void TearDown() override {
        data::installReporter(nullptr);
        ScreenTest::TearDown();
    }

    // Every cell of the screen: `ch` in attribute `attribute`.
    static void fill(char ch, uint8_t attribute) {
        auto& cells = platform::textService().cells();
        for (size_t at = 0; at < cells.size(); at += 2) {
            cells[at] = static_cast<uint8_t>(ch);
            cells[at + 1] = attribute;
        }
    }
    // Letters of the alphabet, one per column, so shadows show what they keep.
    static void fillLetters(uint8_t attribute) {
        auto& cells = platform::textService().cells();
        for (size_t at = 0; at < cells.size(); at += 2) {
            cells[at] = static_cast<uint8_t>('a' + (at / 2) % 80 % 26);
            cells[at + 1] = attribute;
        }
    }
    static std::vector<std::string> picture(int left, int top, int right, int bottom) {
        std::vector<std::string> lines;
        for (const auto& line : region(left, top, right, bottom))
            lines.push_back(platform::cp437ToUtf8(line));
        return lines;
    }
    // One letter per cell by `key`; '?' for an attribute not in it.
    static std::vector<std::string> colours(int left, int top, int right, int bottom,
                                            const std::map<uint8_t, char>& key) {
        std::vector<std::string> lines;
        for (int row = top; row <= bottom; ++row) {
            std::string line;
            for (int column = left; column <= right; ++column) {
                auto found = key.find(attributeAt(column, row));
                line += found == key.end() ? '?' : found->second;
            }
            lines.push_back(line);
        }
        return lines;
    }
    static platform::VideoMemory snapshot() { return platform::textService().cells(); }
};

using Picture = std::vector<std::string>;
