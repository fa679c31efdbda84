// Reading a whole file into memory through the system's own calls, so that every failure has the
// system's reason.
#include "services/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace admin_cli::services {

bool read_text_file(std::string_view path, std::string& text, std::string& reason) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (!standard_input) ::close(fd);
    return ok;
}

}  // namespace admin_cli::services
