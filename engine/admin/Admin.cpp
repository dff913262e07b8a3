#include "Admin.h"

#include "StewardProcess/ChildProcess.h"
#include "StewardState/Categories.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/Names.h"
#include "StewardTrust/EngineTrust.h"
#include "StewardTrust/UserFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STEWARD_ADMIN_PUBKEY
#define STEWARD_ADMIN_PUBKEY ""
#endif

extern char** environ;

namespace steward::engine::admin {
namespace {

constexpr std::size_t kSecretCap = 4096;
constexpr const char* kTestAlert =
    "This is a Steward test alert. If you received it, notifications are working.";
constexpr const char* kUsage =
    "usage: steward-admin install|upgrade|adblock|safesearch|passwd|unlock|enroll|test-alert|"
    "claim ...";

// The variables a run of the service takes from the helper alone: any of
// them in the caller's environment is dropped first.
const std::vector<std::string> kServiceVariables = {
    "STEWARD_PARTNER_PW_FILE", "STEWARD_REMOTE_PARTNER", "STEWARD_DELAY_HOURS",
    "STEWARD_CATEGORIES",      "STEWARD_ADDITIONS_FILE", "STEWARD_USER_FOLDER",
    "STEWARD_UPGRADE",         "STEWARD_BACKEND_URL",    "STEWARD_BACKEND_KEY",
    "STEWARD_PW_FILE",         "STEWARD_NEW_PW_FILE"};

Refusal refuse(std::string message, int status = 1) {
    return Refusal{std::move(message), status};
}

Refusal usage(const std::string& text) {
    return Refusal{"usage: steward-admin " + text, 2};
}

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

bool holdsControl(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// Options of the form --name value, each at most once, from a closed set.
std::optional<std::map<std::string, std::string>> options(const std::vector<std::string>& args,
                                                          const std::set<std::string>& valued,
                                                          const std::set<std::string>& flags) {
    std::map<std::string, std::string> found;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (flags.count(name) && !found.count(name)) {
            found[name] = "1";
        } else if (valued.count(name) && !found.count(name) && i + 1 < args.size()) {
            found[name] = args[++i];
        } else {
            return std::nullopt;
        }
    }
    return found;
}

bool cleanAbsolute(const std::string& path) {
    if (!path.starts_with('/') || path.size() > PATH_MAX || holdsControl(path)) {
        return false;
    }
    return std::filesystem::path(path).lexically_normal().string() == path;
}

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

// A password handed to the run through a file whose path is in `variable`.
std::optional<Refusal> readSecret(const std::string& path, const Caller& caller,
                                  const std::string& variable, Plan& plan) {
    std::string secret;
    if (auto refused = readSecret(path, caller, secret)) {
        return refused;
    }
    plan.secretFiles.emplace_back(variable, secret);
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
    plan.secretArguments.push_back(secret);
    return std::nullopt;
}

// The additions file names the person's Steward folder (its folder), which
// must be theirs and reached without a link.
std::optional<Refusal> userFolder(const std::string& additions, const Caller& caller, Plan& plan) {
    if (!cleanAbsolute(additions) || additions.rfind('/') == 0) {
        return refuse("The additions file must be given by a clean absolute path.");
    }
    const std::string folder = additions.substr(0, additions.rfind('/'));
    std::string why;
    const int fd = openWithoutLinks(folder, O_RDONLY | O_DIRECTORY, why);
    struct stat st {};
    const bool owned = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == caller.uid;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!owned) {
        return refuse("The additions file must be in a folder of your own, reached without a "
                      "link; " +
                      folder + " isn't" + (why.empty() ? "" : " (" + why + ")") + ".");
    }
    plan.env.emplace_back("STEWARD_ADDITIONS_FILE", additions);
    plan.env.emplace_back("STEWARD_USER_FOLDER", folder);
    return std::nullopt;
}

bool wholeNumber(const std::string& text, long max) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stol(text) <= max;
}

bool categoryList(const std::string& text) {
    std::size_t start = 0;
    std::size_t count = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string word = text.substr(start, end == std::string::npos ? end : end - start);
        if (!statefile::knownCategory(word) || ++count > statefile::kKnownCategories.size()) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// The relay's server: https, or http on loopback; the helper program checks
// it fully, this keeps anything odd off the run.
bool backendAddress(const std::string& url) {
    if (url.size() > 2000 || holdsControl(url) || url.find(' ') != std::string::npos) {
        return false;
    }
    return url.starts_with("https://") || url.starts_with("http://127.0.0.1") ||
           url.starts_with("http://localhost") || url.starts_with("http://[::1]");
}

bool publishableKey(const std::string& key) {
    if (key.empty() || key.size() > 4096) {
        return false;
    }
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::variant<Plan, Refusal> planInstall(const std::vector<std::string>& args, const Caller& caller,
                                        bool upgrade) {
    const std::string text = upgrade ? "upgrade --engine DIR --additions FILE"
                                     : "install --engine DIR --delay HOURS --categories LIST "
                                       "(--password-file FILE | --remote) --additions FILE "
                                       "[--backend-url URL --backend-key KEY]";
    const auto o = upgrade ? options(args, {"--engine", "--additions"}, {})
                           : options(args,
                                     {"--engine", "--delay", "--categories", "--password-file",
                                      "--additions", "--backend-url", "--backend-key"},
                                     {"--remote"});
    if (!o || !o->count("--engine") || !o->count("--additions")) {
        return usage(text);
    }
    Plan plan;
    const std::string engine = o->at("--engine");
    if (!cleanAbsolute(engine)) {
        return refuse("The engine folder must be given by a clean absolute path.");
    }
    plan.engineDir = engine;
    plan.argv = {engine + "/" + std::string(statefile::kTool), "--root", caller.root,
                 upgrade ? "upgrade" : "install", engine};
    if (auto refused = userFolder(o->at("--additions"), caller, plan)) {
        return *refused;
    }
    if (upgrade) {
        plan.env.emplace_back("STEWARD_UPGRADE", "1");
        plan.update = true;
        return plan;
    }
    if (!o->count("--delay") || !o->count("--categories") ||
        o->count("--password-file") == o->count("--remote") ||
        o->count("--backend-url") != o->count("--backend-key")) {
        return usage(text);
    }
    if (!wholeNumber(o->at("--delay"), 8760)) {
        return refuse("The waiting period must be a whole number of hours from 0 to 8760.");
    }
    if (!categoryList(o->at("--categories"))) {
        std::string names;
        for (std::size_t i = 0; i < statefile::kKnownCategories.size(); ++i) {
            names += i == 0 ? "" : i + 1 == statefile::kKnownCategories.size() ? " or " : ", ";
            names += statefile::kKnownCategories[i];
        }
        return refuse("The categories must be " + names + ", separated by commas.");
    }
    plan.env.emplace_back("STEWARD_DELAY_HOURS", o->at("--delay"));
    plan.env.emplace_back("STEWARD_CATEGORIES", o->at("--categories"));
    if (o->count("--remote")) {
        plan.env.emplace_back("STEWARD_REMOTE_PARTNER", "1");
    } else if (auto refused =
                   readSecret(o->at("--password-file"), caller, "STEWARD_PARTNER_PW_FILE", plan)) {
        return *refused;
    }
    if (o->count("--backend-url")) {
        if (!backendAddress(o->at("--backend-url")) || !publishableKey(o->at("--backend-key"))) {
            return refuse("The server's address or key isn't one the relay can use.");
        }
        plan.env.emplace_back("STEWARD_BACKEND_URL", o->at("--backend-url"));
        plan.env.emplace_back("STEWARD_BACKEND_KEY", o->at("--backend-key"));
    }
    return plan;
}

// The verbs that run one of the helper program's own verbs on the state
// folder.
std::variant<Plan, Refusal> planToolVerb(const std::vector<std::string>& args,
                                         const Caller& caller) {
    const std::string& verb = args[0];
    Plan plan;
    if (verb == "adblock") {
        if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
            return usage("adblock on|off");
        }
        plan.argv = toolVerb(caller, {"switch", "adblock", args[1]});
    } else if (verb == "safesearch") {
        if (args.size() != 2 || args[1] != "on") {
            return usage("safesearch on");
        }
        plan.argv = toolVerb(caller, {"switch", "safesearch", "on"});
    } else if (verb == "passwd") {
        if (args.size() != 3) {
            return usage("passwd CURRENT_FILE NEW_FILE");
        }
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
        if (args[1].size() > 1000 || holdsControl(args[1]) || args[2].empty() ||
            args[2].size() > 4000 || holdsControl(args[2])) {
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
        const auto token = cleanAbsolute(args[1])
                               ? readPrivateFile(args[1], caller.uid, 16 * 1024, why)
                               : std::nullopt;
        if (!token) {
            return refuse("The token file was refused" + (why.empty() ? "" : ": " + why) + ".");
        }
        plan.argv = toolVerb(caller, {"relay-claim"});
        plan.input = *token;
    } else {
        return usage(kUsage + std::strlen("usage: steward-admin "));
    }
    return plan;
}

// ---- running ---------------------------------------------------------------

std::string helperFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// The engine the system-wide install carries, beside the helper.
std::string builtInEngine() {
    const std::string here = helperFolder();
    return here.empty() ? std::string()
                        : std::filesystem::path(here + "/../../share/steward/engine")
                              .lexically_normal()
                              .string();
}

class PrivateFolder {
public:
    PrivateFolder() {
        char name[] = "/tmp/steward-admin.XXXXXX";
        if (::mkdtemp(name)) {
            path_ = name;
        }
    }
    ~PrivateFolder() {
        if (!path_.empty()) {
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
    return ::close(fd) == 0 && written;
}

std::vector<std::string> environmentFor(const Plan& plan, const Caller& caller) {
    std::map<std::string, std::string> env;
    if (caller.elevated) {
        env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
        env["LC_ALL"] = "C.UTF-8";
        env["PKEXEC_UID"] = std::to_string(caller.uid);
    } else {
        for (char** e = environ; e && *e; ++e) {
            const std::string entry = *e;
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos) {
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        for (const std::string& name : kServiceVariables) {
            env.erase(name);
        }
    }
    for (const auto& [name, value] : plan.env) {
        env[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

int execute(const Plan& plan, const std::vector<std::string>& environment) {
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
    if (started.pid < 0) {
        return 1;
    }
    return process::waitFor(started.pid);
}

// The version of the protection installed, from the state folder root
// keeps; nothing when none is recorded.
std::optional<long long> installedVersion(const Caller& caller) {
    const int fd = ::open((stateDir(caller) + "/" + std::string(statefile::kEngineVersion)).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[32] = {};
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
        if (!*pkexecUid || errno != 0 || *end != '\0' || uid > 0xFFFFFFFEul || ::geteuid() != 0) {
            return std::nullopt;
        }
        caller.elevated = true;
        caller.uid = uid_t(uid);
        return caller; // the real system, whatever the environment says
    }
    caller.uid = ::getuid();
    const char* root = std::getenv("STEWARD_ROOT");
    if (root && *root && std::string(root) != "/") {
        if (!cleanAbsolute(root)) {
            return std::nullopt;
        }
        caller.root = root;
    }
    return caller;
}

} // namespace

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
        folder = check.stageDir;
        version = signedVersion;
    }
    if (check.installedVersion && (!version || *version <= *check.installedVersion)) {
        return refuse("Protection wasn't updated: this engine (version " +
                      (version ? std::to_string(*version) : std::string("unknown")) +
                      ") isn't newer than the one installed (version " +
                      std::to_string(*check.installedVersion) + ").");
    }
    return folder;
}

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
    PrivateFolder secrets;
    PrivateFolder staged;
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
        chosen.argv.front() = folder + "/" + std::string(statefile::kTool);
        chosen.argv.back() = folder;
    }
    if (chosen.engineDir && ::access(chosen.argv.front().c_str(), X_OK) != 0) {
        std::fprintf(stderr, "The engine folder has no helper program (%s).\n",
                     std::string(statefile::kTool).c_str());
        return 1;
    }
    if (!chosen.secretFiles.empty() || !chosen.secretArguments.empty()) {
        if (secrets.path().empty()) {
            std::fprintf(stderr, "Couldn't make a private folder for the password.\n");
            return 1;
        }
        int n = 0;
        const auto handOver = [&](const std::string& contents) {
            const std::string path = secrets.path() + "/secret-" + std::to_string(n++);
            if (!writeSecret(path, contents)) {
                std::fprintf(stderr, "Couldn't hand the password over.\n");
                return std::string();
            }
            return path;
        };
        for (const auto& [variable, contents] : chosen.secretFiles) {
            const std::string path = handOver(contents);
            if (path.empty()) {
                return 1;
            }
            chosen.env.emplace_back(variable, path);
        }
        for (const std::string& contents : chosen.secretArguments) {
            const std::string path = handOver(contents);
            if (path.empty()) {
                return 1;
            }
            chosen.argv.push_back(path);
        }
    }
    return execute(chosen, environmentFor(chosen, *caller));
}

} // namespace steward::engine::admin
