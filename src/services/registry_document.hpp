// The phase-1 registry document, embedded byte for byte in the executable's read-only data.
#pragma once

#include <cstddef>
#include <string_view>

namespace admin_cli::services::restaurant {

// The document's bytes with their length and no terminator; valid for the life of the process.
std::string_view registry_document() noexcept;

// What tells one embedded document from another: the file's size in bytes and its SHA-256 as 64
// lower-case hexadecimal digits, both computed by the build from the file it embeds.
struct RegistryDocumentFingerprint {
    std::size_t size = 0;
    std::string_view sha256;
};

RegistryDocumentFingerprint registry_document_fingerprint() noexcept;

}  // namespace admin_cli::services::restaurant
