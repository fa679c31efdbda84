// SHA-256 against its published vectors and, where it is installed, sha256sum.
#include "files/sha256.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support.hpp"

namespace {

using admin_cli::testing::run_process;

TEST(Sha256, GivesThePublishedDigests) {
    EXPECT_EQ(admin_cli::files::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(admin_cli::files::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message is 56 bytes, one more than fits with its padding in a single 64-byte block, so
    // its digest needs a second block.
    EXPECT_EQ(admin_cli::files::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Every tail length around the block and length-field boundaries, against sha256sum.
TEST(Sha256Run, AgreesWithSha256sumAroundTheBlockBoundaries) {
    if (::access("/usr/bin/sha256sum", X_OK) != 0) GTEST_SKIP() << "sha256sum is not installed";
    // 55 bytes plus the 0x80 byte plus the 8-byte length field fill exactly 64 bytes, so 56 is the
    // first length that spills into a second block. 63, 64 and 65 sit around a block's end, and
    // 119 and 120 repeat the 55/56 split one block later.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const std::string text(length, 'x');
        admin_cli::testing::ProcessOptions input;
        input.input = text;
        // sha256sum reads standard input and prints the hex digest, two spaces, "-" for standard
        // input and a newline. Streaming `length` names the failing case.
        EXPECT_EQ(run_process({"/usr/bin/sha256sum"}, input).out, admin_cli::files::sha256_hex(text) + "  -\n")
            << length;
    }
}

}  // namespace
