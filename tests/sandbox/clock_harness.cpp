#include "sandbox/clock_harness.h"

#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../fakekernel/fakekernel_state.h"

namespace orvatest {

void SetWallClock(time_t t)
{
    // Written in place, never replaced: processes keep the file mapped.
    const int fd = open(FK_CLOCK_PATH, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << FK_CLOCK_PATH;
    const int64_t value = t;
    EXPECT_EQ(pwrite(fd, &value, sizeof(value), 0), static_cast<ssize_t>(sizeof(value)));
    close(fd);
}

}  // namespace orvatest
