/*
 * Turns the helper's command line into a Plan or a Refusal, then carries the Plan out as a child
 * process. `callerOfProcess` settles who is asking and under which root, and `plan` checks the
 * arguments and reads password and token files with that uid, starting nothing itself. `run` then
 * finishes the Plan in a fixed order: for an elevated caller it settles which engine folder may be
 * used and rewrites the argv, next it writes the passwords to private temporary files and appends
 * their paths, and last it calls `execute`, whose result becomes the exit status. Refusals travel
 * back as values and are printed in `run`.
 */
#include "Admin.h"

#include "StewardProcess/ChildProcess.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/InstallOptions.h"
#include "StewardState/Names.h"
#include "StewardTrust/EngineTrust.h"
#include "StewardTrust/UserFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STEWARD_ADMIN_PUBKEY
#define STEWARD_ADMIN_PUBKEY ""
#endif

namespace steward::engine::admin {
namespace {

// Limit in bytes that `readSecret` passes for a password file; the claim token has its own, larger
// limit.
constexpr std::size_t kSecretCap = 4096;
// Where install and upgrade name the engine folder: tool --root ROOT VERB ENGINE.
constexpr std::size_t kEngineArgument = 4;
constexpr const char* kTestAlert =
    "This is a Steward test alert. If you received it, notifications are working.";
// Has to begin with exactly "usage: steward-admin ", because `planToolVerb` skips that many
// characters before handing the rest to `usage`.
constexpr const char* kUsage =
    "usage: steward-admin install|upgrade|adblock|safesearch|passwd|unlock|enroll|test-alert|"
    "claim ...";

// Status 1 stands for a request that was understood but turned down; `usage` gives 2 for a
// malformed command line.
Refusal refuse(std::string message, int status = 1) {
    return Refusal{std::move(message), status};
}

Refusal usage(const std::string& text) {
    return Refusal{"usage: steward-admin " + text, 2};
}

// Root and folder are joined without a separator, so a slash between them has to come from one of
// the two strings.
std::string stateDir(const Caller& caller) {
    return caller.root + std::string(statefile::kFolder);
}

} // namespace

// A verb of the service's helper program, run on the caller's state folder.
std::vector<std::string> toolVerb(const Caller& caller, std::initializer_list<std::string> args) {
    std::vector<std::string> argv{stateDir(caller) + "/" + std::string(statefile::kTool), "--root",
                                  caller.root};
    argv.insert(argv.end(), args);
    return argv;
}

namespace {

bool cleanAbsolute(const std::string& path) {
    return statefile::cleanAbsolutePath(path);
}

// Returns nothing on success and the refusal otherwise; `secret` is assigned only on success. The
// contents are kept exactly as read, with no trimming of a trailing newline here.
std::optional<Refusal> readSecret(const std::string& path, const Caller& caller,
                                  std::string& secret) {
    if (!cleanAbsolute(path)) {
        return refuse("The password file must be given by a clean absolute path.");
    }
    std::string why;
    const auto read = readPrivateFile(path, caller.uid, kSecretCap, why);
    if (!read) {
        return refuse("The password file was refused: " + why + ".");
    }
    secret = *read;
    return std::nullopt;
}

// A password handed to the run through a file whose path follows `option`.
std::optional<Refusal> readSecretOption(const std::string& path, const Caller& caller,
                                        const std::string& option, Plan& plan) {
    std::string secret;
    if (auto refused = readSecret(path, caller, secret)) {
        return refused;
    }
    // Holds the contents, not the caller's path. `run` writes them to a new file and appends the
    // option followed by that file's path.
    plan.secretOptions.emplace_back(option, secret);
    return std::nullopt;
}

// A password handed to the run through a file whose path is its next
// argument.
std::optional<Refusal> readSecretArgument(const std::string& path, const Caller& caller,
                                          Plan& plan) {
    std::string secret;
    if (auto refused = readSecret(path, caller, secret)) {
        return refused;
    }
    // The order of these calls becomes the order of the paths at the end of the argv.
    plan.secretArguments.push_back(secret);
    return std::nullopt;
}

// The additions file names the person's Steward folder (its folder), which
// must be theirs and reached without a link.
std::optional<Refusal> userFolder(const std::string& additions, const Caller& caller) {
    // Cuts at the last slash: "/home/u/steward/extra.txt" gives "/home/u/steward".
    const std::string folder = additions.substr(0, additions.rfind('/'));
    std::string why;
    const int fd = openWithoutLinks(folder, O_RDONLY | O_DIRECTORY, why);
    struct stat st {};
    // Ownership is read from the open descriptor, so it describes the folder that was just opened,
    // even if the path is changed meanwhile. A failed open counts as not owned.
    const bool owned = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == caller.uid;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!owned) {
        return refuse("The additions file must be in a folder of your own, reached without a "
                      "link; " +
                      folder + " isn't" + (why.empty() ? "" : " (" + why + ")") + ".");
    }
    return std::nullopt;
}

// Checks run from the shape of the command line to the file system: usage errors first, then the
// parser's own refusals, the engine path, the additions folder and finally the password file.
std::variant<Plan, Refusal> planInstall(const std::vector<std::string>& args, const Caller& caller,
                                        bool update) {
    const std::string text = update ? "upgrade --engine DIR --additions FILE"
                                    : "install --engine DIR --delay HOURS --categories LIST "
                                      "(--password-file FILE | --remote) --additions FILE "
                                      "[--backend-url URL --backend-key KEY]";
    // --engine is the helper's own; the rest are the installation's options.
    std::optional<std::string> engine;
    std::vector<std::string> rest;
    // Starts at 1 to skip the verb. Only the first "--engine" that has a value after it is taken;
    // "--engine /a --engine /b" sets the engine to /a and leaves "--engine" and "/b" in `rest` for
    // the parser to judge.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--engine" && !engine && i + 1 < args.size()) {
            engine = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    const auto parsed = statefile::parseInstallOptions(rest, update);
    const auto* options = std::get_if<statefile::InstallOptions>(&parsed);
    // `options` is null when parsing failed, so its fields are looked at only behind that test. A
    // missing engine gives the usage text even when the parser had a message of its own.
    // "--categories" is searched for as a word in `rest`, and only an install requires it.
    if (!engine || (options && (options->additions.empty() ||
                                (!update && std::find(rest.cbegin(), rest.cend(), "--categories") ==
                                                rest.cend())))) {
        return usage(text);
    }
    // Once this has returned for a refusal, `options` can be dereferenced, as the code below does
    // without testing it again.
    if (const auto* refused = std::get_if<statefile::InstallOptionsRefusal>(&parsed)) {
        return refused->usage ? usage(text) : refuse(refused->message);
    }
    if (!cleanAbsolute(*engine)) {
        return refuse("The engine folder must be given by a clean absolute path.");
    }
    if (auto refused = userFolder(options->additions, caller)) {
        return *refused;
    }
    Plan plan;
    plan.engineDir = *engine;
    plan.update = update;
    // The order matters: `run` later overwrites index 0 (the program) and index 4 (the engine
    // folder). Further options have to be appended after these five entries.
    plan.argv = {*engine + "/" + std::string(statefile::kTool), "--root", caller.root,
                 update ? "upgrade" : "install", *engine};
    // The password goes to the run as a copy of the helper's own.
    statefile::InstallOptions handedOn = *options;
    // Cleared so that the caller's path isn't passed on; `run` adds "--password-file" again with
    // the path of the private copy.
    handedOn.passwordFile.clear();
    const std::vector<std::string> values = statefile::installArguments(handedOn);
    plan.argv.insert(plan.argv.end(), values.cbegin(), values.cend());
    if (!options->passwordFile.empty()) {
        if (auto refused =
                readSecretOption(options->passwordFile, caller, "--password-file", plan)) {
            return *refused;
        }
    }
    return plan;
}

// The verbs that run one of the helper program's own verbs on the state
// folder.
std::variant<Plan, Refusal> planToolVerb(const std::vector<std::string>& args,
                                         const Caller& caller) {
    // `plan` returns early on an empty list, so the first element exists here.
    const std::string& verb = args[0];
    Plan plan;
    if (verb == "adblock") {
        if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
            return usage("adblock on|off");
        }
        plan.argv = toolVerb(caller, {"switch", "adblock", args[1]});
    } else if (verb == "safesearch") {
        // Only "on" is accepted: "safesearch off" gets the usage text, unlike `adblock`, which
        // takes both.
        if (args.size() != 2 || args[1] != "on") {
            return usage("safesearch on");
        }
        plan.argv = toolVerb(caller, {"switch", "safesearch", "on"});
    } else if (verb == "passwd") {
        if (args.size() != 3) {
            return usage("passwd CURRENT_FILE NEW_FILE");
        }
        // The current password has to be read before the new one. The finished command ends in
        // "passwd", then the path of secret-0 (current), then that of secret-1 (new).
        if (auto refused = readSecretArgument(args[1], caller, plan)) {
            return *refused;
        }
        if (auto refused = readSecretArgument(args[2], caller, plan)) {
            return *refused;
        }
        plan.argv = toolVerb(caller, {"passwd"});
    } else if (verb == "unlock") {
        if (args.size() != 2) {
            return usage("unlock FILE");
        }
        if (auto refused = readSecretArgument(args[1], caller, plan)) {
            return *refused;
        }
        plan.argv = toolVerb(caller, {"unlock"});
    } else if (verb == "enroll") {
        if (args.size() != 3) {
            return usage("enroll LABEL ADDRESSES");
        }
        // The limits count bytes, not characters, so a label in a non-Latin script reaches 1000
        // sooner. An empty label passes this test, while empty addresses don't.
        if (args[1].size() > 1000 || statefile::holdsControl(args[1]) || args[2].empty() ||
            args[2].size() > 4000 || statefile::holdsControl(args[2])) {
            return refuse("The label or the addresses hold something the relay can't take.");
        }
        plan.argv = toolVerb(caller, {"relay-enroll", args[1], args[2]});
    } else if (verb == "test-alert") {
        if (args.size() != 1) {
            return usage("test-alert");
        }
        plan.argv = toolVerb(caller, {"relay-send", "test", kTestAlert});
    } else if (verb == "claim") {
        if (args.size() != 2) {
            return usage("claim TOKEN_FILE");
        }
        std::string why;
        // A path that isn't clean and absolute is refused before any file is opened; `why` then
        // stays empty and the message carries no reason.
        const auto token = cleanAbsolute(args[1])
                               ? readPrivateFile(args[1], caller.uid, 16 * 1024, why)
                               : std::nullopt;
        if (!token) {
            return refuse("The token file was refused" + (why.empty() ? "" : ": " + why) + ".");
        }
        plan.argv = toolVerb(caller, {"relay-claim"});
        // The token goes to the child as text on its input, unlike the passwords, which are handed
        // over as files.
        plan.input = *token;
    } else {
        // Skips the prefix that `usage` puts back; without this the message would begin with it
        // twice.
        return usage(kUsage + std::strlen("usage: steward-admin "));
    }
    return plan;
}

// ---- running ---------------------------------------------------------------

std::string helperFolder() {
    std::error_code error;
    // The kernel's link names the running binary itself, whereas argv[0] is whatever the caller
    // chose to pass. A failed read gives an empty string, which `builtInEngine` passes on.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// The engine the system-wide install carries, beside the helper.
std::string builtInEngine() {
    const std::string here = helperFolder();
    // Goes two folders up from the helper's own: a helper in /usr/libexec/steward gives
    // /usr/share/steward/engine. The ".." parts are resolved as text, without looking at links on
    // disk.
    return here.empty() ? std::string()
                        : std::filesystem::path(here + "/../../share/steward/engine")
                              .lexically_normal()
                              .string();
}

// Owns a temporary folder for the length of a scope and removes it with its contents at the end.
// If creation fails the path stays empty, which users have to test for. Copying is deleted because
// the first copy destroyed would remove the folder under the other.
class PrivateFolder {
public:
    PrivateFolder() {
        // A writable array, since `mkdtemp` replaces the X characters in place. The folder it
        // creates is open to its owner alone.
        char name[] = "/tmp/steward-admin.XXXXXX";
        if (::mkdtemp(name)) {
            path_ = name;
        }
    }
    ~PrivateFolder() {
        if (!path_.empty()) {
            // The overload with an error code reports failure through it, so a failed removal
            // doesn't throw out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool writeSecret(const std::string& path, const std::string& contents) {
    // O_EXCL makes the call fail if the name already exists, so each secret needs a name of its
    // own. Mode 0600 keeps other users out, and O_CLOEXEC keeps the descriptor from the child.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
    // `close` stands first so that the descriptor is released even after a failed write. A short
    // write counts as failure.
    return ::close(fd) == 0 && written;
}

// Started by pkexec, a fixed environment of the helper's own; otherwise the
// caller's, who holds the rights the run uses already.
std::optional<std::vector<std::string>> environmentFor(const Caller& caller) {
    if (!caller.elevated) {
        return std::nullopt;
    }
    // PKEXEC_UID is put back by hand because this list replaces the whole environment, and the
    // child would otherwise not see who asked.
    return std::vector<std::string>{
        "LC_ALL=C.UTF-8", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "PKEXEC_UID=" + std::to_string(caller.uid)};
}

int execute(const Plan& plan, const std::optional<std::vector<std::string>>& environment) {
    process::Child child;
    child.argv = plan.argv;
    child.environment = environment;
    if (plan.input) {
        child.input = process::Child::Input::text;
        child.text = *plan.input;
    } else {
        child.input = process::Child::Input::null;
    }
    const process::Started started = process::start(child);
    if (started.error != 0) {
        std::fprintf(stderr, "Couldn't start the protection service: %s.\n",
                     std::strerror(started.error));
    }
    // Tested apart from the error: if a start reports an error but still gives a pid, that child
    // is waited for and its status returned.
    if (started.pid < 0) {
        return 1;
    }
    return process::waitFor(started.pid);
}

// The version of the protection installed, from the state folder root
// keeps; nothing when none is recorded.
std::optional<long long> installedVersion(const Caller& caller) {
    // O_NONBLOCK keeps the open from hanging should the name be a pipe, and O_NOFOLLOW refuses a
    // link in the last part of the path.
    const int fd = ::open((stateDir(caller) + "/" + std::string(statefile::kEngineVersion)).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[32] = {};
    // Reads at most 31 bytes, leaving the last one zero. An empty file or a failed read counts as
    // no version recorded.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? statefile::parseEngineVersion(std::string_view(text, std::size_t(n)))
                 : std::nullopt;
}

std::optional<Caller> callerOfProcess() {
    Caller caller;
    const char* pkexecUid = std::getenv("PKEXEC_UID");
    if (pkexecUid) {
        char* end = nullptr;
        errno = 0;
        const unsigned long uid = std::strtoul(pkexecUid, &end, 10);
        // Accepts "1000" but not "", "1000x" or 4294967295, which as a uid_t is -1, the value
        // system calls take to mean no user. The effective uid must also be root, so an ordinary
        // user who sets the variable by hand is turned away. errno is cleared beforehand because
        // `strtoul` sets it on overflow but doesn't reset it.
        if (!*pkexecUid || errno != 0 || *end != '\0' || uid > 0xFFFFFFFEul || ::geteuid() != 0) {
            return std::nullopt;
        }
        caller.elevated = true;
        caller.uid = uid_t(uid);
        return caller; // the real system, whatever the environment says
    }
    caller.uid = ::getuid();
    const char* root = std::getenv("STEWARD_ROOT");
    // Unset, empty and "/" all leave `caller.root` at its default; any other value has to be a
    // clean absolute path.
    if (root && *root && std::string(root) != "/") {
        if (!cleanAbsolute(root)) {
            return std::nullopt;
        }
        caller.root = root;
    }
    return caller;
}

} // namespace

// Gives the folder to run from, or the refusal. The installed folder is tried first and needs
// neither key nor stage folder; `why` keeps the reason it failed for the message about a missing
// key.
std::variant<std::string, Refusal> trustedEngine(const EngineCheck& check) {
    std::string why;
    std::string folder;
    std::optional<long long> version;
    if (installedEngineFolder(check.engineDir, check.builtIn, why)) {
        folder = check.engineDir;
        version = engineVersion(check.engineDir);
    } else if (check.releaseKey.empty()) {
        return refuse("This build has no release key, so protection installs only from "
                      "Steward's own installed engine (" +
                      check.builtIn + "); " + why + ".");
    } else if (check.stageDir.empty()) {
        return refuse("Couldn't make a private copy of the engine.");
    } else {
        long long signedVersion = 0;
        if (const auto refused = checkSignedEngine(check.engineDir, check.releaseKey,
                                                   &check.stageDir, &signedVersion)) {
            return refuse(*refused);
        }
        // The checked copy is returned, not the caller's folder, so later changes to that folder
        // don't reach the run.
        folder = check.stageDir;
        version = signedVersion;
    }
    // Applies only when an installed version was passed in. With 12 installed, 13 passes, while
    // 12, 11 and an unknown version are refused.
    if (check.installedVersion && (!version || *version <= *check.installedVersion)) {
        return refuse("Protection wasn't updated: this engine (version " +
                      (version ? std::to_string(*version) : std::string("unknown")) +
                      ") isn't newer than the one installed (version " +
                      std::to_string(*check.installedVersion) + ").");
    }
    return folder;
}

// `plan` doesn't consult this list, so a new verb has to be added both here and in the branches
// that handle it.
const std::vector<std::string>& verbs() {
    static const std::vector<std::string> all{"install",    "upgrade",    "adblock",
                                              "safesearch", "passwd",     "unlock",
                                              "enroll",     "test-alert", "claim"};
    return all;
}

std::variant<Plan, Refusal> plan(const std::vector<std::string>& args, const Caller& caller) {
    if (args.empty()) {
        return Refusal{kUsage, 2};
    }
    if (args[0] == "install" || args[0] == "upgrade") {
        return planInstall(args, caller, args[0] == "upgrade");
    }
    return planToolVerb(args, caller);
}

int run(int argc, char** argv) {
    const auto caller = callerOfProcess();
    if (!caller) {
        std::fprintf(stderr, "The helper was started in a way it doesn't accept.\n");
        return 2;
    }
    auto decided = plan(std::vector<std::string>(argv + 1, argv + argc), *caller);
    if (const auto* refused = std::get_if<Refusal>(&decided)) {
        std::fprintf(stderr, "%s\n", refused->message.c_str());
        return refused->status;
    }
    Plan& chosen = std::get<Plan>(decided);
    // Both folders are declared at this level so that they outlast `execute`: the child may still
    // read the secrets or run from the staged engine until it ends.
    PrivateFolder secrets;
    PrivateFolder staged;
    // Without elevation this whole step is skipped, the version comparison included, and the argv
    // keeps the folder the caller named.
    if (chosen.engineDir && caller->elevated) {
        // Root runs only Steward's own engine: its installed folder, which
        // nobody else can change, or one the release key signed, copied here
        // as it is checked. An update must be newer than what is installed.
        const auto trusted =
            trustedEngine({*chosen.engineDir, builtInEngine(), STEWARD_ADMIN_PUBKEY, staged.path(),
                           chosen.update ? installedVersion(*caller) : std::nullopt});
        if (const auto* refused = std::get_if<Refusal>(&trusted)) {
            std::fprintf(stderr, "%s\n", refused->message.c_str());
            return refused->status;
        }
        const std::string& folder = std::get<std::string>(trusted);
        // Program and engine argument have to change together, or the tool from one folder would
        // be told to install another.
        chosen.argv[0] = folder + "/" + std::string(statefile::kTool);
        chosen.argv[kEngineArgument] = folder;
    }
    // Comes after the rewrite so that it tests the program that will really be started.
    if (chosen.engineDir && ::access(chosen.argv.front().c_str(), X_OK) != 0) {
        std::fprintf(stderr, "The engine folder has no helper program (%s).\n",
                     std::string(statefile::kTool).c_str());
        return 1;
    }
    if (!chosen.secretOptions.empty() || !chosen.secretArguments.empty()) {
        if (secrets.path().empty()) {
            std::fprintf(stderr, "Couldn't make a private folder for the password.\n");
            return 1;
        }
        // One counter serves both loops below, so the names secret-0, secret-1 and so on don't
        // collide. An empty path returned by `handOver` signals failure.
        int n = 0;
        const auto handOver = [&](const std::string& contents) {
            const std::string path = secrets.path() + "/secret-" + std::to_string(n++);
            if (!writeSecret(path, contents)) {
                std::fprintf(stderr, "Couldn't hand the password over.\n");
                return std::string();
            }
            return path;
        };
        for (const auto& [option, contents] : chosen.secretOptions) {
            const std::string path = handOver(contents);
            if (path.empty()) {
                return 1;
            }
            // Adds two entries, for example "--password-file" and
            // "/tmp/steward-admin.Ab12Cd/secret-0".
            chosen.argv.insert(chosen.argv.end(), {option, path});
        }
        for (const std::string& contents : chosen.secretArguments) {
            const std::string path = handOver(contents);
            if (path.empty()) {
                return 1;
            }
            chosen.argv.push_back(path);
        }
    }
    return execute(chosen, environmentFor(*caller));
}

} // namespace steward::engine::admin
