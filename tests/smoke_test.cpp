/*
 * Two quick checks: the build embeds a non-empty registry document, and run_process feeds a child
 * its input and collects its output, error output and exit status.
 */
#include <gtest/gtest.h>

#include "services/registry_document.hpp"

TEST(RegistryDocument, IsEmbedded) {
    EXPECT_FALSE(admin_cli::services::restaurant::registry_document().empty());
}

#include "support.hpp"

TEST(Support, RunsAChildProcess) {
    admin_cli::testing::ProcessOptions options;
    options.input = "hi";
    auto result = admin_cli::testing::run_process({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, options);
    EXPECT_EQ(result.out, "hi");
    EXPECT_EQ(result.err, "err\n");
    EXPECT_EQ(result.status, 3);
}
