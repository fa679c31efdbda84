// The safe rewrite of a file: what open() refuses, where the new text goes through symbolic links,
// the owner, group, mode, ACL and extended attributes that the new file keeps, the check that the
// file is still the one that was read, with the file changed between open() and commit() in each
// way a writer could; and in a process of its own, the temporary file removed by every signal that
// ends the process, and a signal or an edit at a moment the test knows.
#include "files/in_place.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/text_file.hpp"
#include "support.hpp"

namespace admin_cli::testing {
namespace {

using files::InPlaceFile;

struct stat status_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(InPlaceFile, RefusesAnythingButARegularFileWithOneLink) {
    ScratchFolder folder;
    const std::string dir = folder.path.string();
    write_file(dir + "/linked", "[]\n", 0644);
    ASSERT_EQ(::link((dir + "/linked").c_str(), (dir + "/linked_again").c_str()), 0);
    ASSERT_EQ(::link((dir + "/linked").c_str(), (dir + "/linked_thrice").c_str()), 0);
    write_file(dir + "/twice", "[]\n", 0644);
    ASSERT_EQ(::link((dir + "/twice").c_str(), (dir + "/twice_again").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (dir + "/to_fifo").c_str()), 0);
    ASSERT_EQ(::symlink("twice", (dir + "/to_twice").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0755), 0);
    const std::vector<std::string> before = folder.names();

    const auto links = [](const std::string& path, int count) {
        return path + " has `" + std::to_string(count) +
               "` hard links: it is rewritten only with one, so that no other name keeps the old text";
    };
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        // A FIFO is never opened, so nothing waits for a writer.
        {dir + "/fifo", dir + "/fifo is not a regular file"},
        {dir + "/to_fifo", dir + "/to_fifo is not a regular file"},
        {dir + "/folder", dir + "/folder is not a regular file"},
        {"/dev/null", "/dev/null is not a regular file"},
        {"/proc/self/fd/0", "/proc/self/fd/0 is not a regular file"},
        {dir + "/linked", links(dir + "/linked", 3)},
        {dir + "/twice", links(dir + "/twice", 2)},
        {dir + "/to_twice", links(dir + "/to_twice", 2)},
        {dir + "/dangling", "cannot read " + dir + "/dangling: " + std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        InPlaceFile file;
        std::string error;
        EXPECT_FALSE(file.open(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(folder.names(), before);
}

TEST(InPlaceFile, ALinkStaysALinkAndItsTargetGetsTheNewText) {
    ScratchFolder folder;
    const std::filesystem::path dir = folder.path;
    std::filesystem::create_directories(dir / "target");
    std::filesystem::create_directories(dir / "links");
    const std::string target = (dir / "target" / "registry.json").string();
    write_file(target, "old text\n", 0640);
    ASSERT_EQ(::symlink("../target/registry.json", (dir / "links" / "link").c_str()), 0);
    ASSERT_EQ(::symlink("link", (dir / "links" / "chain").c_str()), 0);

    InPlaceFile file;
    std::string error;
    ASSERT_TRUE(file.open((dir / "links" / "chain").string(), error)) << error;
    EXPECT_EQ(file.text(), "old text\n");
    ASSERT_TRUE(file.write("new ", error)) << error;
    // The temporary file stands beside the target, so that the rename stays on its file system.
    EXPECT_EQ(std::filesystem::path(file.temporary()).parent_path(), std::filesystem::canonical(dir / "target"));
    ASSERT_TRUE(file.write("text\n", error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(file.temporary(), "");

    EXPECT_EQ(read_file(target), "new text\n");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_TRUE(S_ISLNK(status_of((dir / "links" / "link").string()).st_mode));
    EXPECT_TRUE(S_ISLNK(status_of((dir / "links" / "chain").string()).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / "link"), "../target/registry.json");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / "chain"), "link");
    EXPECT_EQ(ScratchFolder::names_in(dir / "target"), std::vector<std::string>{"registry.json"});
}

TEST(InPlaceFile, AReplacementNotCommittedLeavesNothingBehind) {
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, "old\n", 0600);
    {
        InPlaceFile file;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        ASSERT_TRUE(file.write("half of the new text", error)) << error;
        EXPECT_EQ(folder.names().size(), 2u);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    EXPECT_EQ(read_file(path), "old\n");

    // An empty new text still replaces the file.
    InPlaceFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(mode_of(path), 0600u);
}

// Every way that the file can change while it is formatted: its bytes (same size or not, the
// times put back or not), its name given to another file, its removal, its times alone.
TEST(InPlaceFile, CommitRefusesAFileChangedSinceItWasRead) {
    const std::string original = "[\n\t{\"name\":\"a\"}\n]\n";
    const auto put_times_back = [](const std::string& path, const struct stat& before) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const struct {
        std::string name;
        std::function<void(const std::string& path)> change;
        std::optional<std::string> after;  // the file's text after the change, nullopt: no file
    } cases[] = {
        {"appended to",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, " ", 1), 1);
             ::close(fd);
         },
         original + " "},
        {"rewritten with as many bytes, its times put back",
         [&](const std::string& path) {
             const struct stat before = status_of(path);
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "b", 1, 12), 1);
             ::close(fd);
             put_times_back(path, before);
         },
         "[\n\t{\"name\":\"b\"}\n]\n"},
        {"replaced by another file under its name",
         [&](const std::string& path) {
             write_file(path + ".new", original, 0644);
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         },
         original},
        {"removed", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, std::nullopt},
        {"touched",
         [](const std::string& path) {
             const timespec times[2] = {{1'000'000'000, 5}, {1'000'000'000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = (folder.path / "registry.json").string();
        write_file(path, original, 0644);
        InPlaceFile file;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        ASSERT_TRUE(file.unchanged(error)) << error;
        ASSERT_TRUE(file.write("[]\n", error)) << error;
        c.change(path);
        EXPECT_FALSE(file.unchanged(error));
        EXPECT_FALSE(file.commit(error));
        EXPECT_EQ(error, path + " changed while it was formatted; nothing was written");
        EXPECT_EQ(file.temporary(), "");
        if (c.after) {
            EXPECT_EQ(read_file(path), *c.after);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
        } else {
            EXPECT_EQ(folder.names(), std::vector<std::string>{});
        }
    }
}

TEST(InPlaceFile, KeepsTheOwnerGroupAndSpecialBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    ScratchFolder folder;
    const std::string path = (folder.path / "tool").string();
    write_file(path, "old\n", 0644);
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);  // after the owner: a change of owner clears both bits
    InPlaceFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    ASSERT_TRUE(file.write("new\n", error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    const struct stat status = status_of(path);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
    EXPECT_EQ(status.st_mode & 07777, 06750u);
    EXPECT_EQ(read_file(path), "new\n");
}

// Every extended attribute of `path` that this process may see, by name; nullopt when the file
// system keeps none.
std::optional<std::map<std::string, std::string>> attributes_of(const std::string& path) {
    std::string names(65536, '\0');
    const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
    if (listed < 0) return std::nullopt;
    names.resize(static_cast<std::size_t>(listed));
    std::map<std::string, std::string> attributes;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(size, 0) << name;
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        attributes[name] = value;
    }
    return attributes;
}

// Runs a shell command line; its result, standard output and error included.
ProcessResult shell(const std::string& command) { return run_process({"/bin/sh", "-c", command}); }

// The ACL of `path` as getfacl shows it, one entry a line (numeric ids, no header).
std::string acl_of(const std::string& path) {
    return shell("getfacl --omit-header --numeric --absolute-names '" + path + "'").out;
}

// Each ACL is set on a file of mode 0640 and must come back as it was, entries and mask alike: a
// user entry that the mask lets through, one that widens the mask (and so the group bits), and
// entries that a mask of their own narrows. User attributes, one of them binary, come back too.
TEST(InPlaceFileRun, KeepsTheAclAndTheExtendedAttributesExactly) {
    starting_a_process();
    ScratchFolder folder("in_place_test");
    const std::string path = (folder.path / "registry.json").string();
    const struct {
        std::string acl;  // as setfacl -m takes it
        mode_t mode;      // the mode that it gives the file
    } cases[] = {
        {"u:4321:r--", 0640},
        {"u:4321:rw-", 0660},
        {"u:4321:rwx,g:8765:rw-,m::r--", 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acl);
        write_file(path, "old\n", 0640);
        const ProcessResult set = shell("setfacl -m '" + c.acl + "' '" + path + "'");
        if (set.status == 127) GTEST_SKIP() << "setfacl is not installed (Debian package acl)";
        if (set.status != 0) GTEST_SKIP() << "the build folder's file system takes no POSIX ACL: " << set.err;
        const std::string binary("a\0b\xff", 4);
        if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0 ||
            ::setxattr(path.c_str(), "user.binary", binary.data(), binary.size(), 0) != 0) {
            GTEST_SKIP() << "the build folder's file system keeps no user attributes: " << std::strerror(errno);
        }
        ASSERT_EQ(mode_of(path), c.mode);
        const std::string acl = acl_of(path);
        ASSERT_NE(acl.find("mask::"), std::string::npos) << acl;
        const auto attributes = attributes_of(path);
        ASSERT_TRUE(attributes);
        ASSERT_EQ(attributes->count("system.posix_acl_access"), 1u);

        InPlaceFile file;
        std::string error;
        ASSERT_TRUE(file.open(path, error)) << error;
        ASSERT_TRUE(file.write("new\n", error)) << error;
        ASSERT_TRUE(file.commit(error)) << error;
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_EQ(mode_of(path), c.mode);
        EXPECT_EQ(acl_of(path), acl);
        EXPECT_EQ(attributes_of(path), attributes);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    }

    // A folder's default ACL gives a new file an ACL of its own; the file had none, so it keeps none.
    ASSERT_EQ(shell("setfacl -b '" + path + "' && setfacl -d -m u:4321:rwx '" + folder.path.string() + "'").status, 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const auto attributes = attributes_of(path);
    ASSERT_TRUE(attributes);
    ASSERT_EQ(attributes->count("system.posix_acl_access"), 0u);
    InPlaceFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    ASSERT_TRUE(file.write("newer\n", error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(attributes_of(path), attributes);
    EXPECT_EQ(mode_of(path), 0644u);
}

// Every signal back at its default action and let through, and no core file: where a child
// process of these tests starts, whatever the test process does with signals.
void default_signals_and_no_core() {
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);  // SIGKILL and the like stay
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
}

// Whether the default action of `signal` ends a process, as a child that raises it finds (one that
// it stops is killed and does not count).
bool default_action_ends_a_process(int signal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        default_signals_and_no_core();
        ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

constexpr int kNotStarted = 124;  // the child could not begin to rewrite the file
constexpr int kNotEnded = 125;    // the child outlived what it met

// How a child process ends that begins to rewrite `path` (after `prepare`; a first piece written,
// so its temporary file exists) and then meets `then`, run in the child, and `meanwhile(pid)`, run
// in this process once the child is that far. The child then waits until this process lets it go,
// and exits with kNotEnded. Returns its exit status, or 128 + the signal that ended it.
int rewrite_ended_by(
    const std::string& path, const std::function<void(InPlaceFile&)>& then, const std::function<void(pid_t)>& meanwhile,
    const std::function<void()>& prepare = [] {}) {
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        default_signals_and_no_core();
        prepare();
        InPlaceFile file;
        std::string error;
        if (!file.open(path, error) || !file.write("[\n", error)) ::_exit(kNotStarted);
        if (::write(ready[1], "r", 1) != 1) ::_exit(kNotStarted);
        then(file);
        char byte = 0;
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(kNotEnded);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    ssize_t told = 0;
    while ((told = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (told == 1) meanwhile(pid);
    ::close(hold[1]);
    ::close(ready[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exit_status_of(status);
}

// The signals are those whose default action ends a process, as the system answers, and that a
// program may take: SIGKILL cannot be, and the C library keeps some below SIGRTMIN for itself.
TEST(InPlaceFileRun, EverySignalThatEndsTheProcessRemovesTheTemporaryFileFirst) {
    starting_a_process();
    std::vector<int> ending;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction current {};
        if (signal == SIGKILL || ::sigaction(signal, nullptr, &current) != 0) continue;
        if (default_action_ends_a_process(signal)) ending.push_back(signal);
    }
    for (const int expected :
         {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGTERM, SIGXFSZ, SIGSEGV, SIGRTMIN, SIGRTMAX}) {
        ASSERT_NE(std::find(ending.begin(), ending.end(), expected), ending.end()) << strsignal(expected);
    }
    for (const int stays : {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGWINCH})
        ASSERT_EQ(std::find(ending.begin(), ending.end(), stays), ending.end()) << strsignal(stays);

    ScratchFolder folder("in_place_test");
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, "old\n", 0644);
    for (const int signal : ending) {
        SCOPED_TRACE(std::to_string(signal) + " " + strsignal(signal));
        const auto send = [signal](pid_t pid) { ::kill(pid, signal); };
        EXPECT_EQ(rewrite_ended_by(
                      path, [](InPlaceFile&) {}, send),
                  128 + signal)
            << "ends as the signal ends it";
        EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    }
    EXPECT_EQ(read_file(path), "old\n");
}

volatile std::sig_atomic_t usr1_taken = 0;

// A signal that the program takes itself does not end it, so its handler is left to it: the
// temporary file stays, and the rewrite goes on to its end.
TEST(InPlaceFileRun, ASignalThatTheProgramTakesItselfIsLeftToIt) {
    starting_a_process();
    ScratchFolder folder("in_place_test");
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, "old\n", 0644);
    const auto take_usr1 = [] {
        struct sigaction action {};
        action.sa_handler = [](int) { usr1_taken = 1; };
        ::sigaction(SIGUSR1, &action, nullptr);
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &held, nullptr);  // until the child waits for it
    };
    const auto commit_once_taken = [](InPlaceFile& file) {
        sigset_t none;
        sigemptyset(&none);
        while (usr1_taken == 0) ::sigsuspend(&none);
        std::string error;
        ::_exit(file.commit(error) ? 0 : 1);
    };
    const auto send = [](pid_t pid) { ::kill(pid, SIGUSR1); };
    EXPECT_EQ(rewrite_ended_by(path, commit_once_taken, send, take_usr1), 0);
    EXPECT_EQ(read_file(path), "[\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
}

// Never reached: the stack runs out first.
volatile std::uintmax_t overflow_depth = UINTMAX_MAX;

// Calls itself until the stack runs out, each call keeping a frame of its own.
std::uintmax_t overflow(std::uintmax_t depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == overflow_depth) return depth;
    return overflow(depth + 1) + static_cast<std::uintmax_t>(frame[0]);
}

// Faults that the program makes itself, and the file size limit: the handler removes the file, and
// the process ends by the fault as it would have.
TEST(InPlaceFileRun, ACrashOrTheFileSizeLimitRemovesTheTemporaryFileFirst) {
    starting_a_process();
    const struct {
        std::string what;
        std::function<void(InPlaceFile&)> then;
        int signal;
    } cases[] = {
        {"a write to a page it may not touch",
         [](InPlaceFile&) {
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
         },
         SIGSEGV},
        {"a stack overflow",
         [](InPlaceFile&) {
             rlimit stack{};
             ::getrlimit(RLIMIT_STACK, &stack);
             stack.rlim_cur = std::min<rlim_t>(stack.rlim_cur, 4 << 20);  // soon, even where the stack is unbounded
             ::setrlimit(RLIMIT_STACK, &stack);
             (void)overflow(0);
         },
         SIGSEGV},
        {"a read past the end of a mapped file",
         [](InPlaceFile&) {
             const int empty = ::memfd_create("empty", MFD_CLOEXEC);
             void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, empty, 0);
             if (map != MAP_FAILED) (void)*static_cast<volatile const char*>(map);
         },
         SIGBUS},
        {"an illegal instruction", [](InPlaceFile&) { __builtin_trap(); }, SIGILL},
        {"an abort", [](InPlaceFile&) { std::abort(); }, SIGABRT},
        {"a write past the file size limit",
         [](InPlaceFile& file) {
             rlimit size{};
             ::getrlimit(RLIMIT_FSIZE, &size);
             size.rlim_cur = 1;
             ::setrlimit(RLIMIT_FSIZE, &size);
             std::string error;
             (void)file.write(std::string(4096, ' '), error);
         },
         SIGXFSZ},
    };
    ScratchFolder folder("in_place_test");
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, "old\n", 0644);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rewrite_ended_by(path, c.then, [](pid_t) {}), 128 + c.signal) << "ends as the fault ends it";
        EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
    }
    EXPECT_EQ(read_file(path), "old\n");
}

// An InPlaceFile in a child process of its own (SIGINT, SIGTERM and SIGHUP at their default
// actions), held midway: once its temporary file holds the first piece it says so on a pipe, and
// it commits only when the test lets it go on, so the test acts at a moment it knows.
class MidwayRewrite {
public:
    MidwayRewrite(const std::string& path, const std::string& text) {
        starting_a_process();
        int ready[2], gate[2], message[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(message, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(gate[1]);  // so that the test's close is the end of the gate
            ::close(message[0]);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::_exit(child(path, text, ready[1], gate[0], message[1]));
        }
        ::close(ready[1]);
        ::close(gate[0]);
        ::close(message[1]);
        ready_ = ready[0];
        gate_ = gate[1];
        message_ = message[0];
    }
    MidwayRewrite(const MidwayRewrite&) = delete;
    MidwayRewrite& operator=(const MidwayRewrite&) = delete;
    ~MidwayRewrite() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            (void)wait();
        }
        for (const int fd : {ready_, gate_, message_})
            if (fd >= 0) ::close(fd);
    }

    // Waits until the temporary file holds the first piece; false when the child ended first (or
    // after a minute, which only a hang takes).
    bool midway() {
        pollfd ready{ready_, POLLIN, 0};
        while (::poll(&ready, 1, 60'000) < 0 && errno == EINTR) {
        }
        char byte = 0;
        return ::read(ready_, &byte, 1) == 1;
    }
    void signal(int signal) const { ::kill(pid_, signal); }
    void go_on() {
        ::close(gate_);
        gate_ = -1;
    }
    // The exit status, or 128 + the signal that ended the child.
    int wait() {
        int status = 0;
        while (!status_) {
            if (::waitpid(pid_, &status, 0) == pid_) status_ = exit_status_of(status);
        }
        return *status_;
    }
    // What the child wrote for `error: ` (read once it has ended).
    std::string message() {
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(message_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    static int child(const std::string& path, const std::string& text, int ready, int gate, int message) {
        int status = 0;
        {
            InPlaceFile file;
            std::string error;
            if (!file.open(path, error) || !file.write(text.substr(0, text.size() / 2), error)) {
                status = 3;
            } else {
                (void)!::write(ready, "r", 1);
                char byte = 0;
                while (::read(gate, &byte, 1) < 0 && errno == EINTR) {
                }
                if (!file.write(text.substr(text.size() / 2), error) || !file.commit(error)) status = 2;
            }
            if (status != 0) (void)!::write(message, error.data(), error.size());
        }
        return status;
    }

    pid_t pid_ = -1;
    int ready_ = -1, gate_ = -1, message_ = -1;
    std::optional<int> status_;
};

const std::string kOldText = "[\n{\"name\": \"a\"}\n]\n";
const std::string kNewText = "[\n\t{\"name\":\"a\"}\n]\n";

TEST(InPlaceFileRun, ASignalMidwayEndsTheProcessAndLeavesNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchFolder folder;
        const std::string path = (folder.path / "registry.json").string();
        write_file(path, kOldText, 0644);
        MidwayRewrite run(path, kNewText);
        ASSERT_TRUE(run.midway()) << run.message();
        EXPECT_EQ(folder.names().size(), 2u) << "the temporary file is there";
        run.signal(signal);
        EXPECT_EQ(run.wait(), 128 + signal) << "ends as the signal ends it";
        EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
        EXPECT_EQ(read_file(path), kOldText);
    }
}

TEST(InPlaceFileRun, AFileEditedMidwayKeepsTheEditAndNothingIsWritten) {
    ScratchFolder folder;
    const std::string path = (folder.path / "registry.json").string();
    write_file(path, kOldText, 0644);
    MidwayRewrite run(path, kNewText);
    ASSERT_TRUE(run.midway()) << run.message();
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << "\n";  // an editor saves meanwhile
    }
    run.go_on();
    EXPECT_EQ(run.wait(), 2);
    EXPECT_EQ(run.message(), path + " changed while it was formatted; nothing was written");
    EXPECT_EQ(read_file(path), kOldText + "\n") << "the edit is kept";
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});

    // Let go on unedited, the same run commits.
    write_file(path, kOldText, 0644);
    MidwayRewrite sound(path, kNewText);
    ASSERT_TRUE(sound.midway()) << sound.message();
    sound.go_on();
    EXPECT_EQ(sound.wait(), 0) << sound.message();
    EXPECT_EQ(read_file(path), kNewText);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"registry.json"});
}

}  // namespace
}  // namespace admin_cli::testing
