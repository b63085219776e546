/*
 * Keeps the hot-key table as a list searched from the oldest end to dispatch and from the newest
 * end to remove, so repeated registrations of one key are undone newest first while the oldest
 * keeps handling it.
 */
#include "tui/key_dispatcher.h"

#include <algorithm>

KeyDispatcher* const keyDispatcher = new KeyDispatcher;

void KeyDispatcher::registerKey(int key, Handler handler) {
    hotKeys_.push_back(HotKey{key, std::move(handler)});
}

void KeyDispatcher::unregisterKey(int key) {
    auto newest = std::find_if(hotKeys_.rbegin(), hotKeys_.rend(),
                               [key](const HotKey& entry) { return entry.key == key; });
    // The base of the next reverse iterator is the forward iterator to the entry found.
    if (newest != hotKeys_.rend()) hotKeys_.erase(std::next(newest).base());
}

bool KeyDispatcher::dispatchKey(int key) {
    auto oldest = std::find_if(hotKeys_.begin(), hotKeys_.end(),
                               [key](const HotKey& entry) { return entry.key == key; });
    if (oldest == hotKeys_.end()) return false;
    // A copy: the handler may change the table it lives in.
    if (oldest->handler) Handler(oldest->handler)();
    return true;
}

int KeyDispatcher::readKey(std::string_view accepted) {
    return console::readKey(accepted);
}
