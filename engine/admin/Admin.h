#pragma once

// The administrator helper's decisions: which verb the app asked for, with
// which checked values, and exactly what that runs. Nothing the caller hands
// over is ever run as shell text: every run is a fixed program of the
// protection service with arguments built here.

#include <initializer_list>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <variant>
#include <vector>

namespace steward::engine::admin {

// Who asked, and where the service lives.
struct Caller {
    // Started by pkexec for another user: the environment is not the
    // caller's, nothing it names is trusted, and the engine must be one
    // root can trust. Otherwise the caller already holds the rights the run
    // uses (root itself, or a sandbox root run as the user).
    bool elevated = false;
    uid_t uid = 0;
    std::string root; // the sandbox root; empty for the real system
};

// What a verb runs.
struct Plan {
    std::vector<std::string> argv; // argv[0] is an absolute path
    // Secrets the helper has read for an option: each goes to a private file
    // of its own, whose path follows the option, after argv.
    std::vector<std::pair<std::string, std::string>> secretOptions;
    // Secrets handed over as arguments: each goes to a private file of its
    // own, whose path follows argv, in this order.
    std::vector<std::string> secretArguments;
    // Given to the run on standard input.
    std::optional<std::string> input;
    // install and upgrade: the engine folder the app asked for, to be
    // trusted or checked before anything of it runs (argv[0] is its helper
    // program, and the folder follows the verb).
    std::optional<std::string> engineDir;
    bool update = false; // upgrade: the engine must be newer than the one installed
};

struct Refusal {
    std::string message;
    int status = 2;
};

// What root checks of the engine folder an install or update names.
struct EngineCheck {
    std::string engineDir;
    std::string builtIn;    // Steward's engine folder installed with this helper
    std::string releaseKey; // base64; empty when the build carries none
    std::string stageDir;   // an empty private folder for a signed engine's copy
    // The version of the protection installed, for an update: the engine
    // must be newer.
    std::optional<long long> installedVersion;
};

// The engine folder root may install from for that engine: Steward's own
// installed engine folder, or a signed engine's checked copy in stageDir.
std::variant<std::string, Refusal> trustedEngine(const EngineCheck& check);

// The protection service's helper program with one of its verbs and its
// values, run on the caller's state folder.
std::vector<std::string> toolVerb(const Caller& caller, std::initializer_list<std::string> args);

// The verbs, as the polkit actions name them.
const std::vector<std::string>& verbs();

std::variant<Plan, Refusal> plan(const std::vector<std::string>& args, const Caller& caller);

// The whole helper: reads who asked from the process, plans, checks the
// engine and runs. Returns the exit status.
int run(int argc, char** argv);

} // namespace steward::engine::admin
