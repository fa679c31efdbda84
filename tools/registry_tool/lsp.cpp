// `registry_tool lsp`: the language server of registry documents on standard input and output.
#include <cstdio>

#include "io.hpp"
#include "lsp/server.hpp"
#include "subcommands.hpp"

namespace admin_cli::registry_tool {

Outcome lsp(const Operands& operands) {
    if (!operands.files.empty()) return usage_error("`lsp` takes no FILE");
    // Standard input carries the protocol's messages, so a roster read from `-` would compete with
    // them for the same stream.
    if (operands.roster == "-") return usage_error("`lsp` reads its messages on standard input, not a roster");
    LoadedRoster roster;
    if (operands.roster) {
        // The roster is loaded before the server starts, so a roster that cannot be read ends the
        // run with its error and no session.
        const auto error =
            working_on(*operands.roster, [&] { return load_roster(operands.roster, operands.bounds, roster); });
        if (error) return *error;
    }
    const admin_cli::lsp::ServerOptions options{{"registry_tool", ADMIN_CLI_VERSION, ADMIN_CLI_INFORMATION_URI},
                                                roster.roster};
    // max_bytes, the limit that caps files, also bounds each message; only a zero status from the
    // server counts as success.
    const int status = admin_cli::lsp::run_server(stdin, stdout, stderr, operands.bounds.max_bytes, options);
    return status == 0 ? Exit::kSuccess : Exit::kFailed;
}

}  // namespace admin_cli::registry_tool
