#pragma once

// What an installation or an update of the protection service takes besides
// its engine folder: the options of the helper program's "install ENGINE"
// and "upgrade ENGINE", which the administrator helper takes the same way
// and hands on. Each is checked here, once, for both:
//   --delay HOURS          the waiting period of an unlock request (0-8760)
//   --categories LIST      the blocked categories, comma-separated
//   --password-file FILE   the steward's password typed at setup, or
//   --remote               the machine waits for its steward to set it
//   --additions FILE       the person's own block list, in their Steward
//                          folder
//   --backend-url URL --backend-key KEY
//                          the relay's server and its publishable key (both
//                          or neither; an update without them keeps the
//                          server already set up)
// An installation needs --delay and one of --password-file and --remote;
// without --categories it blocks adult content alone. An update takes
// --additions and the server only. Each option comes once.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace steward::statefile {

struct InstallOptions {
    bool update = false;
    int delayHours = 0;
    // Adult first and always, each once.
    std::vector<std::string> categories{"adult"};
    std::string passwordFile; // empty with --remote
    bool remote = false;
    std::string additions;  // empty when not given
    std::string backendUrl; // both or neither
    std::string backendKey;
};

struct InstallOptionsRefusal {
    // A mistake in the options' form (an unknown option, one twice, one
    // missing or one too many): the caller says its usage. Otherwise
    // `message` says which value was refused.
    bool usage = false;
    std::string message;
};

std::variant<InstallOptions, InstallOptionsRefusal>
parseInstallOptions(const std::vector<std::string>& args, bool update);

// Whether a value holds a control character (below 0x20, or 0x7f): no value a
// privileged verb takes may hold one.
bool holdsControl(const std::string& text);

// The options again, as parseInstallOptions reads them (the password file
// left out while it is empty, for the caller to add).
std::vector<std::string> installArguments(const InstallOptions& options);

// A path that is absolute, without "." or ".." or doubled slashes, and
// holds no control character.
bool cleanAbsolutePath(const std::string& path);

} // namespace steward::statefile
