#include "tui/key_dispatcher.h"

#include "toolkit_fixture.h"

namespace {

TEST(KeyDispatcher, DispatchesToTheOldestAndRemovesTheNewest) {
    KeyDispatcher dispatcher;
    std::string calls;
    dispatcher.registerKey(KeyEsc, [&] { calls += '1'; });
    dispatcher.registerKey(KeyEsc, [&] { calls += '2'; });
    EXPECT_TRUE(dispatcher.dispatchKey(KeyEsc));
    dispatcher.unregisterKey(KeyEsc);
    EXPECT_TRUE(dispatcher.dispatchKey(KeyEsc));
    dispatcher.unregisterKey(KeyEsc);
    EXPECT_FALSE(dispatcher.dispatchKey(KeyEsc));
    EXPECT_EQ(calls, "11");
}

TEST(KeyDispatcher, KeysWithoutHandlerStillDispatch) {
    KeyDispatcher dispatcher;
    dispatcher.registerKey(KeyUp);
    EXPECT_TRUE(dispatcher.dispatchKey(KeyUp));
    EXPECT_FALSE(dispatcher.dispatchKey(KeyDown));
}

TEST(KeyDispatcher, RemovingAnUnknownKeyChangesNothing) {
    KeyDispatcher dispatcher;
    int calls = 0;
    dispatcher.registerKey(KeyUp, [&] { ++calls; });
    dispatcher.unregisterKey(KeyDown);
    dispatcher.unregisterKey('u');
    EXPECT_TRUE(dispatcher.dispatchKey(KeyUp));
    EXPECT_EQ(calls, 1);
}

// Removal takes the newest entry of that key only, wherever it stands.
TEST(KeyDispatcher, RemovalLeavesOtherKeysInPlace) {
    KeyDispatcher dispatcher;
    std::string calls;
    dispatcher.registerKey(KeyUp, [&] { calls += 'a'; });
    dispatcher.registerKey(KeyDown, [&] { calls += 'b'; });
    dispatcher.registerKey(KeyUp, [&] { calls += 'c'; });
    dispatcher.unregisterKey(KeyUp);
    dispatcher.dispatchKey(KeyUp);
    dispatcher.dispatchKey(KeyDown);
    dispatcher.unregisterKey(KeyUp);
    EXPECT_FALSE(dispatcher.dispatchKey(KeyUp));
    EXPECT_EQ(calls, "ab");
}

}  // namespace
