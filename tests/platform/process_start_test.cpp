// The standard descriptors made safe before anything is opened, and the run lock
// between processes.

#include "platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "table_test_support.h"

using platform::lockForRun;
using platform::RunLockState;

namespace {

// Whether `descriptor` is open on the null device.
bool isNullDevice(int descriptor) {
    struct stat open {
    }, null{};
    return ::fstat(descriptor, &open) == 0 && ::stat("/dev/null", &null) == 0 &&
           S_ISCHR(open.st_mode) && open.st_rdev == null.st_rdev;
}

// In a child: closes `closed`, makes the descriptors safe, opens a file, and exits 0
// only when the file got a descriptor above 2 and every closed one is the null device.
void closeThenOpen(const std::vector<int>& closed, const std::string& file) {
    for (int descriptor : closed) ::close(descriptor);
    if (!platform::keepStandardDescriptorsSafe()) _exit(2);
    const int opened = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
    if (opened <= 2) _exit(3);
    for (int descriptor : closed)
        if (!isNullDevice(descriptor)) _exit(4);
    _exit(0);
}

}  // namespace

TEST(StandardDescriptors, ClosedOnesBecomeTheNullDeviceBeforeAnyFileIsOpened) {
    table_test::TempDir dir;
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}, {1, 2}, {0, 2}};
    for (const auto& closed : cases)
        EXPECT_EXIT(closeThenOpen(closed, dir.file("TABLE.DBF")), testing::ExitedWithCode(0), "")
            << "closed descriptors starting with " << closed.front();
}

TEST(StandardDescriptors, OpenOnesAreLeftAlone) {
    const int before = ::fcntl(1, F_GETFD);
    struct stat was {};
    ASSERT_EQ(::fstat(1, &was), 0);
    ASSERT_TRUE(platform::keepStandardDescriptorsSafe());
    struct stat now {};
    ASSERT_EQ(::fstat(1, &now), 0);
    EXPECT_EQ(::fcntl(1, F_GETFD), before);
    EXPECT_EQ(now.st_ino, was.st_ino);
}

TEST(RunLock, ASecondProcessIsRefusedAtOnceAndGetsTheLockWhenTheFirstEnds) {
    table_test::TempDir dir;
    const std::string lockFile = dir.file("TALLISK.LCK");
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char state = lockForRun(lockFile).state == RunLockState::Held ? 'H' : 'x';
        if (::write(ready[1], &state, 1) != 1) _exit(1);
        char ignored;
        (void)!::read(finish[0], &ignored, 1);  // holds the lock until told
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    EXPECT_EQ(state, 'H');

    // Refused, not queued: the call comes back while the holder still waits.
    EXPECT_EQ(lockForRun(lockFile).state, RunLockState::Busy);
    EXPECT_EQ(lockForRun(lockFile).state, RunLockState::Busy);

    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(lockForRun(lockFile).state, RunLockState::Held);
    for (int descriptor : {ready[0], ready[1], finish[0], finish[1]}) ::close(descriptor);
}

TEST(RunLock, TheLockFileIsMadeWhenMissingAndAMissingFolderOrAnOddFileIsSaid) {
    table_test::TempDir dir;
    EXPECT_EQ(lockForRun(dir.file("CTL/TALLISK.LCK")).state, RunLockState::NoFolder);
    table_test::writeBytes(dir.file("FILE"), {});
    EXPECT_EQ(lockForRun(dir.file("FILE/TALLISK.LCK")).state, RunLockState::NoFolder);

    ASSERT_EQ(::mkdir(dir.file("CTL").c_str(), 0777), 0);
    EXPECT_EQ(lockForRun(dir.file("CTL/TALLISK.LCK")).state, RunLockState::Held);
    struct stat made {};
    ASSERT_EQ(::stat(dir.file("CTL/TALLISK.LCK").c_str(), &made), 0);
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_size, 0);

    // A folder or a link where the lock file belongs is not ours to lock.
    ASSERT_EQ(::mkdir(dir.file("FOLDER.LCK").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("LINK.LCK").c_str()), 0);
    for (const char* name : {"FOLDER.LCK", "LINK.LCK"}) {
        const platform::RunLock lock = lockForRun(dir.file(name));
        EXPECT_EQ(lock.state, RunLockState::Failed) << name;
        EXPECT_FALSE(lock.detail.empty()) << name;
    }
}
