// Rewriting a file in place without losing or misplacing a byte.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_file.hpp"

namespace admin_cli::files {

// A file opened to be rewritten. open() resolves FILE through symbolic links, takes only a regular
// file with one link, and reads its text and its extended attributes into memory of its own (so
// that a writer who changes the file meanwhile changes nothing of what is formatted, and cannot cut
// a mapping short). The new text goes piece by piece to a temporary file in the target's folder,
// made at the first piece with the target's owner and group (refused where they cannot be kept)
// and mode 0600. commit() gives it the target's extended attributes (its POSIX ACL, the attribute
// `system.posix_acl_access`, among them) and then its mode, and reads both back: an attribute that
// cannot be set or removed (a `security.*` one without the privilege it needs, any that the system
// refuses), or a mode that the system changes, refuses the file, so nothing is widened or dropped.
// It then checks that the target is still the file that was opened, unchanged, flushes the new
// text to the disk and renames it over the target, so a symbolic link stays a link and the target
// is whole before and after. Attributes that this process cannot list (`trusted.*` without
// CAP_SYS_ADMIN) are not seen, so not kept.
//
// A temporary file not committed is removed: on failure, when the object ends (an exception
// included), at exit, at std::terminate, and on every signal whose default action ends the
// process and that a handler may take (SIGKILL cannot be): those from outside, such as SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM or a real-time signal, SIGXFSZ past the file size
// limit, and the faults of a crash (SIGSEGV, a stack overflow included, SIGBUS, SIGILL, SIGFPE),
// for which the handler only removes the name prepared beforehand. The signal then takes its
// default action and ends the process as it would have. A signal that the program ignores or
// takes itself is left to it (it does not end the process; a sanitizer's handler of faults is
// such a one). One object at a time writes in a process; the handlers run on an alternate
// signal stack, which an object installs for the thread that writes where that thread has none.
//
// Every failure returns false with a message for `error: ` that names FILE as given (through the
// display function); a changed file's speaks of formatting, the one use of this class.
class InPlaceFile {
public:
    // An extended attribute as the file holds it.
    struct Attribute {
        std::string name;
        std::string value;
        bool operator==(const Attribute&) const = default;
    };

    InPlaceFile() = default;
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;
    ~InPlaceFile();

    [[nodiscard]] bool open(std::string_view path, std::string& error, const ReadBounds& bounds = {});
    // The text that open() read.
    [[nodiscard]] std::string_view text() const noexcept { return text_; }
    [[nodiscard]] bool write(std::string_view piece, std::string& error);
    // Makes the temporary file when no piece did (an empty new text), checks, flushes, renames.
    [[nodiscard]] bool commit(std::string& error);
    // Whether the target is still the file that open() found, as it was then: the same device and
    // inode under the resolved name, the same size, modification and change times to the
    // nanosecond, and the same bytes as text(). False with the message otherwise.
    [[nodiscard]] bool unchanged(std::string& error) const;
    // The temporary file while it exists, else empty.
    [[nodiscard]] const std::string& temporary() const noexcept { return temporary_; }

private:
    bool create(std::string& error);
    // Gives the temporary file the target's extended attributes and mode, and checks them.
    bool keep_metadata(std::string& error) const;
    void discard() noexcept;
    std::string cannot_write(std::string_view reason) const;
    bool same_bytes() const;

    std::string shown_;   // FILE as messages show it
    std::string target_;  // FILE resolved through symbolic links
    int fd_ = -1;         // the target, open for reading
    std::string text_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;
    timespec modified_{};
    timespec changed_{};
    uid_t owner_ = 0;
    gid_t group_ = 0;
    mode_t mode_ = 0;
    std::vector<Attribute> attributes_;  // sorted by name
    std::string temporary_;
    int temporary_fd_ = -1;
};

}  // namespace admin_cli::files
