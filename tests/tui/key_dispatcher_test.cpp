/*
 * Checks the key table of KeyDispatcher. Registering a key, with or without a handler, makes
 * dispatchKey return true for it. When a key is registered twice, dispatch runs the oldest handler
 * while unregisterKey drops the newest entry. Removing a key that is not registered leaves the
 * table as it was.
 */
#include "tui/key_dispatcher.h"

#include "toolkit_fixture.h"

using platform::Key;

namespace {

TEST(KeyDispatcher, DispatchesToTheOldestAndRemovesTheNewest) {
    KeyDispatcher dispatcher;
    std::string calls;
    dispatcher.registerKey(keyCode(Key::Esc), [&] { calls += '1'; });
    dispatcher.registerKey(keyCode(Key::Esc), [&] { calls += '2'; });
    // Esc has two entries, and dispatch runs only the first one registered, so calls becomes "1".
    EXPECT_TRUE(dispatcher.dispatchKey(keyCode(Key::Esc)));
    dispatcher.unregisterKey(keyCode(Key::Esc));
    // Only the newest entry ('2') was removed, so the oldest still answers and appends a second
    // '1'.
    EXPECT_TRUE(dispatcher.dispatchKey(keyCode(Key::Esc)));
    dispatcher.unregisterKey(keyCode(Key::Esc));
    // With both entries gone, dispatch returns false and runs nothing, which leaves calls as "11".
    EXPECT_FALSE(dispatcher.dispatchKey(keyCode(Key::Esc)));
    EXPECT_EQ(calls, "11");
}

TEST(KeyDispatcher, KeysWithoutHandlerStillDispatch) {
    KeyDispatcher dispatcher;
    // An entry without a handler still counts as dispatched; Down was never registered and gives
    // false.
    dispatcher.registerKey(keyCode(Key::Up));
    EXPECT_TRUE(dispatcher.dispatchKey(keyCode(Key::Up)));
    EXPECT_FALSE(dispatcher.dispatchKey(keyCode(Key::Down)));
}

TEST(KeyDispatcher, RemovingAnUnknownKeyChangesNothing) {
    KeyDispatcher dispatcher;
    int calls = 0;
    dispatcher.registerKey(keyCode(Key::Up), [&] { ++calls; });
    dispatcher.unregisterKey(keyCode(Key::Down));
    // Neither Down nor 'u' is registered, so neither removal may touch the Up entry.
    dispatcher.unregisterKey('u');
    EXPECT_TRUE(dispatcher.dispatchKey(keyCode(Key::Up)));
    EXPECT_EQ(calls, 1);
}

// Removal takes the newest entry of that key only, wherever it stands.
TEST(KeyDispatcher, RemovalLeavesOtherKeysInPlace) {
    KeyDispatcher dispatcher;
    std::string calls;
    dispatcher.registerKey(keyCode(Key::Up), [&] { calls += 'a'; });
    dispatcher.registerKey(keyCode(Key::Down), [&] { calls += 'b'; });
    dispatcher.registerKey(keyCode(Key::Up), [&] { calls += 'c'; });
    dispatcher.unregisterKey(keyCode(Key::Up));
    // The removal took the 'c' entry, so Up now runs 'a' and Down runs 'b', giving "ab".
    dispatcher.dispatchKey(keyCode(Key::Up));
    dispatcher.dispatchKey(keyCode(Key::Down));
    dispatcher.unregisterKey(keyCode(Key::Up));
    EXPECT_FALSE(dispatcher.dispatchKey(keyCode(Key::Up)));
    EXPECT_EQ(calls, "ab");
}

}  // namespace
