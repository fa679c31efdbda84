// SHA-256 (FIPS 180-4) of a byte string, for naming a document by its content.
#pragma once

#include <string>
#include <string_view>

namespace admin_cli::files {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string sha256_hex(std::string_view bytes);

}  // namespace admin_cli::files
