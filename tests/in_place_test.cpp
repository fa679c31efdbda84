// The safe rewrite of a file: what open() refuses, where the new text goes through symbolic links,
// the owner, group and mode that the new file keeps, and the check that the file is still the one
// that was read, with the file changed between open() and commit() in each way a writer could; and
// in a process of its own, stopped midway, a signal or an edit at that moment.
#include "services/in_place.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/text_file.hpp"
#include "support.hpp"

namespace admin_cli::testing {
namespace {

using services::InPlaceFile;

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
