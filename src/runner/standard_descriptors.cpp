// The standard descriptors kept taken.
#include "runner/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace admin_cli::runner {

void reserve_standard_descriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so the lowest free descriptor is `fd` itself.
        int reserved = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (reserved < 0) reserved = ::open("/", O_PATH | O_DIRECTORY);
        if (reserved < 0 || reserved == fd) continue;
        ::dup2(reserved, fd);
        ::close(reserved);
    }
}

}  // namespace admin_cli::runner
