// The standard descriptors kept taken: a file opened after reserve_standard_descriptors() never
// lands on 0, 1 or 2, and reads and writes of the closed ones still fail as they did.
#include "runner/standard_descriptors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support.hpp"

namespace admin_cli::runner {
namespace {

// What a child that closed `closed` (a bit per descriptor) found after the reservation: 0 when
// all held, else the number of the first thing that did not.
int reserved_in_child(unsigned closed, const std::string& scratch) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) {
            if ((closed & (1u << fd)) == 0 && ::fstat(fd, &before[fd]) != 0) ::_exit(10 + fd);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            if ((closed & (1u << fd)) != 0) ::close(fd);
        }
        reserve_standard_descriptors();
        reserve_standard_descriptors();  // a second call changes nothing
        char byte = 0;
        for (int fd = 0; fd <= 2; ++fd) {
            if ((closed & (1u << fd)) != 0) {
                const ssize_t done = fd == 0 ? ::read(fd, &byte, 1) : ::write(fd, "x", 1);
                if (done != -1 || errno != EBADF) ::_exit(20 + fd);
            } else {
                struct stat after {};
                if (::fstat(fd, &after) != 0 || after.st_ino != before[fd].st_ino ||
                    after.st_dev != before[fd].st_dev) {
                    ::_exit(30 + fd);
                }
            }
        }
        const int file = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        int ends[2] = {-1, -1};
        if (file <= 2 || ::pipe(ends) != 0 || ends[0] <= 2 || ends[1] <= 2) ::_exit(40);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return testing::exit_status_of(status);
}

TEST(RunnerStandardDescriptors, ClosedOnesAreReservedTheOthersKept) {
    const std::string scratch =
        testing::kBinaryDir + "/RunnerStandardDescriptors." + std::to_string(::getpid()) + ".file";
    for (unsigned closed = 0; closed < 8; ++closed) {
        EXPECT_EQ(reserved_in_child(closed, scratch), 0)
            << "closed:" << ((closed & 1) != 0 ? " 0" : "") << ((closed & 2) != 0 ? " 1" : "")
            << ((closed & 4) != 0 ? " 2" : "");
    }
    ::unlink(scratch.c_str());
}

}  // namespace
}  // namespace admin_cli::runner
