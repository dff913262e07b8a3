// The administrator helper: a closed set of verbs with checked values, run
// without a shell; the engine root installs from a signed or root-owned
// folder only; the person's files read only as theirs.
#include "Sandbox.h"

#include "Admin.h"
#include "StewardTrust/EngineTrust.h"
#include "StewardTrust/UserFiles.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace steward::engine;

namespace {

QString helper() {
    return QStringLiteral(STEWARD_TEST_ADMIN_HELPER_BUILD);
}

std::string str(const QString& s) {
    return s.toStdString();
}

// A folder only this user may enter, as the app's secret files live in.
struct PrivateDir {
    QTemporaryDir dir;
    PrivateDir() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    // Writes the bytes as they are, with no line end added, closes the file to others and returns
    // its full path.
    QString file(const QString& name, const QByteArray& contents) const {
        const QString path = dir.filePath(name);
        Sandbox::write(path, contents);
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    }
};

// Asks as the user running the test, for a system rooted at /sandbox. That root is only a name to
// look for in the plans, which are compared here and not run.
admin::Caller user() {
    return admin::Caller{false, ::getuid(), "/sandbox"};
}

// Empty when a plan was made. A request wrongly accepted therefore fails the comparison with the
// expected start of a refusal instead of throwing.
std::string refusal(const std::variant<admin::Plan, admin::Refusal>& decided) {
    const auto* refused = std::get_if<admin::Refusal>(&decided);
    return refused ? refused->message : std::string();
}

} // namespace

// Text that would mean something to a shell is refused or passed as data;
// nothing outside the closed set of verbs runs.
TEST(AdminHelper, RefusesAnythingButItsVerbsAndCheckedValues) {
    Sandbox box;
    PrivateDir secrets;
    // A password file that would be accepted by itself, so the row that gives it together with
    // --remote is refused for the combination.
    const std::string pw = str(secrets.file(QStringLiteral("pw"), "secret"));
    const std::string additions = str(box.additions());
    // The rows are otherwise well formed where that matters, so that the expected message names
    // the rule being tested. Comparing only its start leaves the rest of the wording free.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* refusedWith; // the start of the refusal
    } rows[] = {
        {"a command", {"id"}, "usage: steward-admin"},
        {"a command line", {"adblock on; id"}, "usage: steward-admin"},
        {"a verb with a command", {"adblock", "on; id"}, "usage: steward-admin adblock"},
        {"a second value", {"safesearch", "on", "id"}, "usage: steward-admin safesearch"},
        // SafeSearch goes off only with protection, which needs the steward.
        {"SafeSearch switched off", {"safesearch", "off"}, "usage: steward-admin safesearch"},
        {"a relative password file", {"unlock", "pw"}, "The password file must"},
        {"a password file with a link",
         {"unlock", str(secrets.dir.path()) + "/../x/pw"},
         "The password file must"},
        {"a public password file", {"unlock", str(box.additions())}, "The password file was"},
        {"a label with a line break", {"enroll", "Desk\nid", "a@b.test"}, "The label"},
        {"an empty address", {"enroll", "Desk", ""}, "The label"},
        {"an unknown install option",
         {"install", "--engine", "/e", "--additions", additions, "--exec", "id"},
         "usage: steward-admin install"},
        {"a waiting period out of range",
         {"install", "--engine", "/e", "--delay", "9999", "--categories", "adult", "--remote",
          "--additions", additions},
         "The waiting period"},
        {"an unknown category",
         {"install", "--engine", "/e", "--delay", "1", "--categories", "adult,$(id)", "--remote",
          "--additions", additions},
         "The categories"},
        {"both password and remote",
         {"install", "--engine", "/e", "--delay", "1", "--categories", "adult", "--remote",
          "--password-file", pw, "--additions", additions},
         "usage: steward-admin install"},
        {"a file of someone else's for additions",
         {"upgrade", "--engine", "/e", "--additions", "/etc/shadow"},
         "The additions file must be in a folder of your own"},
        {"a relative engine",
         {"upgrade", "--engine", "e", "--additions", additions},
         "The engine folder must"},
        {"a plain http server",
         {"install", "--engine", "/e", "--delay", "1", "--categories", "adult", "--remote",
          "--additions", additions, "--backend-url", "http://example.org", "--backend-key", "k"},
         "The server's address"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // /etc is root's: asked by anyone else, it is someone else's.
        admin::Caller caller = user();
        if (row.args.back() == "/etc/shadow") {
            // Moves the caller away from whoever runs the test: for root, uid 0, the request is
            // made as uid 1000, which doesn't own /etc.
            caller.uid = ::getuid() + 1000;
        }
        // plan() only decides and starts nothing, so even a row that was wrongly accepted would
        // run no command here.
        EXPECT_TRUE(refusal(admin::plan(row.args, caller)).starts_with(row.refusedWith))
            << refusal(admin::plan(row.args, caller));
    }
}

TEST(AdminHelper, BuildsEachRunItself) {
    Sandbox box;
    PrivateDir secrets;
    // The space, the quote and the line end would all be changed by a shell or by trimming. They
    // are expected back byte for byte in the plan.
    const std::string pw = str(secrets.file(QStringLiteral("pw"), "pass word'\n"));
    // The password file appears in the request but must not appear in argv, neither as a path nor
    // as contents; it comes back in secretOptions.
    const auto decided =
        admin::plan({"install", "--engine", "/opt/steward/engine", "--delay", "48", "--categories",
                     "adult,social", "--password-file", pw, "--additions", str(box.additions())},
                    user());
    ASSERT_TRUE(std::holds_alternative<admin::Plan>(decided)) << refusal(decided);
    const auto& install = std::get<admin::Plan>(decided);
    // The installation's options as checked, the categories as stored;
    // the password was read here, and the run gets a copy of the helper's
    // own after its option.
    EXPECT_EQ(install.argv, (std::vector<std::string>{
                                "/opt/steward/engine/steward-engine-tool", "--root", user().root,
                                "install", "/opt/steward/engine", "--delay", "48", "--categories",
                                "adult,social", "--additions", str(box.additions())}));
    EXPECT_EQ(install.engineDir, "/opt/steward/engine");
    // Holds the option's name with what the file contained, not the path the caller gave. Changing
    // that file after the plan is made has no effect on the password used.
    ASSERT_EQ(install.secretOptions.size(), 1u);
    EXPECT_EQ(install.secretOptions[0],
              (std::pair<std::string, std::string>{"--password-file", "pass word'\n"}));

    // Here --additions comes before --engine, while the expected argv has the engine folder first:
    // the plan has an order of its own and doesn't copy the caller's.
    const auto update = admin::plan(
        {"upgrade", "--additions", str(box.additions()), "--engine", "/opt/steward/engine"},
        user());
    ASSERT_TRUE(std::holds_alternative<admin::Plan>(update)) << refusal(update);
    EXPECT_EQ(std::get<admin::Plan>(update).argv,
              (std::vector<std::string>{"/opt/steward/engine/steward-engine-tool", "--root",
                                        user().root, "upgrade", "/opt/steward/engine",
                                        "--additions", str(box.additions())}));
    // Marks an upgrade as an update of what is installed.
    EXPECT_TRUE(std::get<admin::Plan>(update).update);

    // The service's own verbs run its helper program directly, the passwords
    // in files of the helper's own whose paths follow the verb.
    const std::string tool = "/sandbox/var/lib/steward/steward-engine-tool";
    // The two escaped bytes are an é in UTF-8. The escape ends before the w only because w is no
    // hexadecimal digit; a letter from a to f there would be read as part of it.
    const std::string newPw = str(secrets.file(QStringLiteral("new"), "n\xC3\xA9w"));
    // Passwords are listed by contents and in the order of the request, the current one before the
    // new one. The expected argv ends at the verb, so neither they nor their paths can be read
    // from it.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> argv;
        std::vector<std::string> secretArguments;
    } verbs[] = {
        {{"adblock", "on"}, {tool, "--root", "/sandbox", "switch", "adblock", "on"}, {}},
        {{"adblock", "off"}, {tool, "--root", "/sandbox", "switch", "adblock", "off"}, {}},
        {{"safesearch", "on"}, {tool, "--root", "/sandbox", "switch", "safesearch", "on"}, {}},
        {{"passwd", pw, newPw},
         {tool, "--root", "/sandbox", "passwd"},
         {"pass word'\n", "n\xC3\xA9w"}},
        {{"unlock", pw}, {tool, "--root", "/sandbox", "unlock"}, {"pass word'\n"}},
    };
    // The requests go through the same plan() as the installation, but their passwords are plain
    // arguments and not values of an option. That is why secretOptions has to stay empty here.
    for (const auto& verb : verbs) {
        SCOPED_TRACE(verb.args[0]);
        const auto decided = admin::plan(verb.args, user());
        ASSERT_TRUE(std::holds_alternative<admin::Plan>(decided)) << refusal(decided);
        const auto& planned = std::get<admin::Plan>(decided);
        EXPECT_EQ(planned.argv, verb.argv);
        EXPECT_EQ(planned.secretArguments, verb.secretArguments);
        EXPECT_TRUE(planned.secretOptions.empty());
    }
    // The real system's state folder, with no sandbox root before it.
    EXPECT_EQ(admin::toolVerb(admin::Caller{true, 1000, ""}, {"switch", "safesearch", "on"}),
              (std::vector<std::string>{"/var/lib/steward/steward-engine-tool", "--root", "",
                                        "switch", "safesearch", "on"}));

    // The label holds a quote, a space and a command substitution. It must arrive as one argument
    // with nothing escaped or expanded, which is enough because no shell reads it.
    const auto enroll = admin::plan({"enroll", "Ana's $(Mac)", "a@b.test:member"}, user());
    ASSERT_TRUE(std::holds_alternative<admin::Plan>(enroll)) << refusal(enroll);
    EXPECT_EQ(
        std::get<admin::Plan>(enroll).argv,
        (std::vector<std::string>{"/sandbox/var/lib/steward/steward-engine-tool", "--root",
                                  "/sandbox", "relay-enroll", "Ana's $(Mac)", "a@b.test:member"}));

    // The relay's verbs run the helper program itself; the token goes on
    // its standard input, never on the command line.
    const auto alert = admin::plan({"test-alert"}, user());
    ASSERT_TRUE(std::holds_alternative<admin::Plan>(alert)) << refusal(alert);
    EXPECT_EQ(std::get<admin::Plan>(alert).argv,
              (std::vector<std::string>{
                  "/sandbox/var/lib/steward/steward-engine-tool", "--root", "/sandbox",
                  "relay-send", "test",
                  "This is a Steward test alert. If you received it, notifications are working."}));
    // The line end at the file's end is part of the expected input below: the token is passed on
    // as read, not trimmed.
    const std::string token = str(secrets.file(QStringLiteral("token"), "eyJ.token-value.sig\n"));
    const auto claim = admin::plan({"claim", token}, user());
    ASSERT_TRUE(std::holds_alternative<admin::Plan>(claim)) << refusal(claim);
    EXPECT_EQ(std::get<admin::Plan>(claim).argv,
              (std::vector<std::string>{"/sandbox/var/lib/steward/steward-engine-tool", "--root",
                                        "/sandbox", "relay-claim"}));
    EXPECT_EQ(std::get<admin::Plan>(claim).input, "eyJ.token-value.sig\n");
}

// The real program: a command given to it runs nothing.
TEST(AdminHelper, TheProgramRunsNothingItIsHanded) {
    Sandbox box;
    // Serves as proof: if any part of a request were run as a command, touch would create this
    // file.
    const QString marker = box.home() + QStringLiteral("/ran");
    const QString touch = QStringLiteral("touch ") + marker;
    // The requests try a bare command, a whole command line, a command after a valid value, a
    // surplus argument and a command substitution inside an address.
    for (const QStringList& args :
         {QStringList{QStringLiteral("id")}, QStringList{touch},
          QStringList{QStringLiteral("adblock"), QStringLiteral("on; ") + touch},
          QStringList{QStringLiteral("adblock"), QStringLiteral("on"), touch},
          QStringList{QStringLiteral("enroll"), QStringLiteral("x"),
                      QStringLiteral("$(") + touch + QStringLiteral(")")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // The variable points the program at the sandbox's root, so that a request which did get
        // through wouldn't reach the computer's own service.
        const auto ran = box.run(helper(), args, {{QStringLiteral("STEWARD_ROOT"), box.root()}});
        // Three separate signs are checked: the program reports failure, the output lacks the
        // "uid=" that id prints, and touch has left no file.
        EXPECT_NE(ran.status, 0);
        EXPECT_FALSE(ran.out.contains("uid=")) << ran.out.toStdString();
        EXPECT_FALSE(QFile::exists(marker));
    }
}

// A sandbox run goes through the helper to the installed service's own
// helper program, with the values as they were given and the passwords
// handed over in files.
TEST(AdminHelper, RunsTheServiceOfTheSandbox) {
    Sandbox box;
    // Installs with a password the steps below rely on: it is the current one for the change of
    // password.
    const auto installed = box.installPartner("old pw");
    ASSERT_EQ(installed.status, 0) << describe(installed);
    const Sandbox::Env env{{QStringLiteral("STEWARD_ROOT"), box.root()}};
    const auto ran = box.run(helper(), {QStringLiteral("adblock"), QStringLiteral("on")}, env);
    // Success of the program alone isn't enough; the state file shows that the service's own
    // helper was reached and did the work.
    EXPECT_EQ(ran.status, 0) << describe(ran);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("adblock.state"))), "on\n");

    // The relay's verbs reach the sandbox's helper program the same way.
    const auto alert = box.run(helper(), {QStringLiteral("test-alert")},
                               {{QStringLiteral("STEWARD_ROOT"), box.root()}});
    EXPECT_EQ(alert.status, 0) << describe(alert);
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("messages.log")))
                    .contains("This is a Steward test alert."));

    PrivateDir secrets;
    const QString current = secrets.file(QStringLiteral("current"), "old pw");
    const QString next = secrets.file(QStringLiteral("next"), "n\xC3\xA9w pw");
    // Gives the new password as the current one too, which is wrong at this point. It has to come
    // before the successful change, after which the same request would be right.
    const auto wrong = box.run(helper(), {QStringLiteral("passwd"), next, next}, env);
    EXPECT_EQ(wrong.status, 1) << describe(wrong);
    // A refused change must leave the old password working, not just return a failure.
    EXPECT_TRUE(box.verifies(QStringLiteral("old pw")));
    const auto changed = box.run(helper(), {QStringLiteral("passwd"), current, next}, env);
    EXPECT_EQ(changed.status, 0) << describe(changed);
    // The password was handed over as bytes in a file, so one with a letter beyond ASCII must work
    // afterwards exactly as typed.
    EXPECT_TRUE(box.verifies(QString::fromUtf8("n\xC3\xA9w pw")));
}

// ---- the signed engine --------------------------------------------------------

namespace {

// Stands for the holder of a release key. Each one makes a new Ed25519 pair, so two of them never
// accept each other's signatures in practice.
struct Signer {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

    Signer() {
        // Starts as null so that OpenSSL allocates the key itself; the unique_ptr then takes it
        // over and frees it.
        EVP_PKEY* made = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &made);
        key.reset(made);
    }
    // The raw 32 bytes of the public half in base64, which is 44 characters and the form in which
    // checkSignedEngine() takes a key.
    std::string publicKey() const {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), int(size)).toBase64().toStdString();
    }
    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing; OpenSSL wants null here for
        // such keys. The whole text is then signed in one call, as this kind can't be fed piece by
        // piece.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        unsigned char signature[64];
        // Goes in as the room available and comes back as the length written, which is 64 for
        // Ed25519 and 88 characters once in base64.
        size_t size = sizeof signature;
        EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size()));
        return QByteArray(reinterpret_cast<const char*>(signature), int(size)).toBase64();
    }
};

// A small engine folder with its signed manifest.
struct SignedEngine {
    QTemporaryDir dir;
    Signer signer;
    // Kept in memory next to the file, so that a test can edit the text and sign it again with the
    // same key.
    QByteArray manifest;

    // Writes each file and adds its line: the SHA-256 in hexadecimal, the mode and the path. For
    // example, VERSION gets its hash, 644 and its name, while install.sh gets 755 for its ending.
    // A QMap goes by sorted key, so the lines come in the same order on every run. The head's
    // version has to agree with the VERSION file among the files, or the check refuses the engine.
    explicit SignedEngine(const QMap<QString, QByteArray>& files,
                          const QByteArray& head = "steward-engine-manifest 2\nversion 7\n")
        : manifest(head) {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            Sandbox::write(dir.filePath(it.key()), it.value());
            manifest += QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex() +
                        (it.key().endsWith(QLatin1String(".sh")) ? " 755 " : " 644 ") +
                        it.key().toUtf8() + '\n';
        }
        signManifest();
    }
    // Writes the text and its signature together. After any edit of the manifest member it must be
    // called again, since until then the folder still holds the former pair.
    void signManifest() {
        Sandbox::write(dir.filePath(QString::fromLatin1(kManifestName)), manifest);
        Sandbox::write(dir.filePath(QString::fromLatin1(kSignatureName)),
                       signer.sign(manifest) + '\n');
    }
    // Gives nullopt for an engine that passes and the reason otherwise. With a stage folder the
    // files are also copied there as they are checked; without one nothing is written.
    std::optional<std::string> check(const std::string* stage = nullptr) const {
        return checkSignedEngine(str(dir.path()), signer.publicKey(), stage);
    }
};

// The 7 here is the version in SignedEngine's default head, so the two change together. The list
// lies in a subfolder so that paths with more than one part are covered.
const QMap<QString, QByteArray> kEngineFiles{
    {QStringLiteral("install.sh"), "#!/bin/bash\necho installing\n"},
    {QStringLiteral("VERSION"), "7\n"},
    {QStringLiteral("lists/adult.txt"), "adult.example\n"},
};

} // namespace

TEST(SignedEngine, AnIntactEngineIsCopiedAsChecked) {
    SignedEngine engine(kEngineFiles);
    QTemporaryDir stage;
    const std::string stagePath = str(stage.path());
    // No value means no refusal.
    EXPECT_EQ(engine.check(&stagePath), std::nullopt);
    for (auto it = kEngineFiles.cbegin(); it != kEngineFiles.cend(); ++it) {
        EXPECT_EQ(Sandbox::read(stage.filePath(it.key())), it.value()) << str(it.key());
    }
    struct stat st {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(stage.filePath(QStringLiteral("install.sh"))).constData(), &st),
        0);
    // Only the permission bits are compared. The copy has to carry the 755 of the script's line in
    // the manifest, or the installer couldn't be started from the stage.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(SignedEngine, AChangeAfterSigningIsRefused) {
    // There are two sorts of rows. The first changes the folder and leaves the old signature, so
    // the signature or a hash no longer fits. The rows named as signed edit the manifest and sign
    // it again; the signature holds, and only the rules for the contents can refuse them.
    const struct {
        const char* name;
        std::function<void(SignedEngine&)> change;
        const char* refusedWith;
    } rows[] = {
        {"a script changed",
         [](SignedEngine& e) {
             Sandbox::write(e.dir.filePath(QStringLiteral("install.sh")), "#!/bin/bash\nid\n");
         },
         "The engine folder's install.sh was changed after the engine was signed."},
        {"a list removed",
         [](SignedEngine& e) { QFile::remove(e.dir.filePath(QStringLiteral("lists/adult.txt"))); },
         "The engine folder's lists/adult.txt is missing"},
        {"a file swapped for a link",
         [](SignedEngine& e) {
             // The old file has to go first, since a link can't be made over an existing name. The
             // link leads to a file outside the folder and is reported as missing, not followed.
             QFile::remove(e.dir.filePath(QStringLiteral("VERSION")));
             QFile::link(QStringLiteral("/etc/hostname"),
                         e.dir.filePath(QStringLiteral("VERSION")));
         },
         "The engine folder's VERSION is missing"},
        {"the manifest changed",
         [](SignedEngine& e) {
             QByteArray text = Sandbox::read(e.dir.filePath(QString::fromLatin1(kManifestName)));
             // Turns "version 7" into "version 8" in the file alone. The signature beside it is
             // still for the old text, so the reason is the signature and not the version.
             text.replace("7\n", "8\n");
             Sandbox::write(e.dir.filePath(QString::fromLatin1(kManifestName)), text + "\n");
         },
         "The engine folder's manifest isn't signed"},
        {"the signature gone",
         [](SignedEngine& e) {
             QFile::remove(e.dir.filePath(QString::fromLatin1(kSignatureName)));
         },
         "The engine folder isn't signed"},
        {"the signature's text broken by a line",
         [](SignedEngine& e) {
             const QString path = e.dir.filePath(QString::fromLatin1(kSignatureName));
             QByteArray text = Sandbox::read(path);
             // Breaks the base64 text after its eighth character. The bytes would decode to the
             // same signature if line ends were skipped, so this shows that the text has to be
             // whole.
             text.insert(8, '\n');
             Sandbox::write(path, text);
         },
         "The engine folder's manifest isn't signed"},
        {"a path out of the folder, signed",
         [](SignedEngine& e) {
             // Sixty-four letters a have the form of a SHA-256, so the line is wrong only in its
             // path, which leads out of the folder.
             e.manifest += QByteArray(64, 'a') + " 644 ../outside\n";
             e.signManifest();
         },
         "The engine folder's manifest is malformed."},
        {"a set-uid mode, signed",
         [](SignedEngine& e) {
             // No file x exists, yet the answer is malformed and not missing: the mode is judged
             // when the manifest is read, before the file is looked for.
             e.manifest += QByteArray(64, 'a') + " 4755 x\n";
             e.signManifest();
         },
         "The engine folder's manifest is malformed."},
        {"a version unlike VERSION, signed",
         [](SignedEngine& e) {
             // The VERSION file is unchanged and still fits its hash. What is refused is the
             // disagreement between its 7 and the 9 in the signed head.
             e.manifest.replace("version 7\n", "version 9\n");
             e.signManifest();
         },
         "The engine folder's VERSION isn't the version its manifest signs."},
        {"no version, signed",
         [](SignedEngine& e) {
             e.manifest.replace("version 7\n", "");
             e.signManifest();
         },
         "The engine folder's manifest is malformed."},
        {"a manifest of the first kind, signed",
         [](SignedEngine& e) {
             // Replaces both lines of the head with the single line of the first kind, which gets
             // a reason of its own instead of being called malformed.
             e.manifest.replace("steward-engine-manifest 2\nversion 7\n",
                                "steward-engine-manifest 1\n");
             e.signManifest();
         },
         "The engine folder's manifest is of an older kind that doesn't sign its version"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Signed anew for each row, because the change damages the folder it is given.
        SignedEngine engine(kEngineFiles);
        row.change(engine);
        const auto refused = engine.check();
        // Stops here if the engine was accepted, as the next line reads the message.
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->starts_with(row.refusedWith)) << *refused;
    }
    // Another key's signature is no signature.
    SignedEngine engine(kEngineFiles);
    // The temporary Signer has a key of its own, so the engine is intact and only the key it is
    // checked against is wrong.
    EXPECT_TRUE(checkSignedEngine(str(engine.dir.path()), Signer().publicKey()));
    EXPECT_TRUE(checkSignedEngine(str(engine.dir.path()), ""));
}

// The engine root runs: Steward's own installed folder, or a signed one's
// checked copy, and for an update only a newer one.
TEST(SignedEngine, AnUpdateMustBeNewerThanTheEngineInstalled) {
    SignedEngine engine(kEngineFiles);
    // The engine offered is version 7. Installed version 6 lets it through, 7 and 12 don't, and
    // with nothing installed there is no version to compare with. Refusing the equal one means
    // that an update can't be used to install the same engine again.
    const struct {
        const char* name;
        std::optional<long long> installed;
        bool taken;
    } rows[] = {
        {"a first install", std::nullopt, true},
        {"an older one installed", 6, true},
        {"the same one installed", 7, false},
        {"a newer one installed", 12, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir stage;
        // The folder is neither the built-in one given second nor one that only root can change,
        // so the signature has to carry it.
        const auto chosen =
            admin::trustedEngine({str(engine.dir.path()), "/usr/share/steward/engine",
                                  engine.signer.publicKey(), str(stage.path()), row.installed});
        if (row.taken) {
            // What is to be run is the checked copy in the stage and not the folder it came from,
            // which its owner could still change after the check. A refusal gives an empty text
            // here, so it fails the comparison without throwing.
            EXPECT_EQ(std::get_if<std::string>(&chosen) ? std::get<std::string>(chosen) : "",
                      str(stage.path()));
        } else {
            ASSERT_TRUE(std::holds_alternative<admin::Refusal>(chosen));
            EXPECT_EQ(std::get<admin::Refusal>(chosen).message,
                      "Protection wasn't updated: this engine (version 7) isn't newer than the "
                      "one installed (version " +
                          std::to_string(*row.installed) + ").");
        }
    }
}

TEST(SignedEngine, OnlyATreeOfRootsOwnIsTrustedUnsigned) {
    SignedEngine engine(kEngineFiles);
    std::string why;
    // A temporary folder lies in a folder anyone may write.
    EXPECT_FALSE(rootOwnedTree(str(engine.dir.path()), why));
    // The caller gets a reason along with the refusal.
    EXPECT_FALSE(why.empty());
}

// A package keeps the engine's programs outside it and links them in: a
// link of root's to a file of root's alone is trusted; a link to a file in a
// folder others may write is not.
TEST(SignedEngine, ALinkInRootsTreeIsTrustedOnlyWhereItLeadsIsRootsToo) {
    // Lies in the build folder and not in a temporary one, which would fail for its open parent.
    // The tree is cleared first, because a run that was skipped or stopped leaves it behind.
    const QString base = QStringLiteral(STEWARD_TEST_BINARY_DIR) + QStringLiteral("/root-tree");
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/engine")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/libexec")));
    std::string why;
    // Files made here belong to whoever runs the test, so the rule can only be shown as root and
    // below folders that are root's throughout. Anywhere else the test is skipped with the reason
    // found.
    if (::geteuid() != 0 || !rootOwnedPath(str(base), why)) {
        GTEST_SKIP() << "needs a folder only root may change: " << why;
    }
    Sandbox::write(base + QStringLiteral("/engine/install.sh"), "#!/bin/bash\n");
    Sandbox::write(base + QStringLiteral("/libexec/tool"), "program\n");
    // The target is read from the link's own folder, so it leads to base/libexec/tool: outside the
    // engine's tree but still root's.
    ASSERT_TRUE(QFile::link(QStringLiteral("../libexec/tool"),
                            base + QStringLiteral("/engine/steward-engine-tool")));
    EXPECT_TRUE(rootOwnedTree(str(base + QStringLiteral("/engine")), why)) << why;

    QTemporaryDir open; // in /tmp, which anyone may write
    Sandbox::write(open.filePath(QStringLiteral("tool")), "anyone's\n");
    // Puts a new link under the same name. The link is again root's own, so the refusal below can
    // only come from the place it leads to.
    QFile::remove(base + QStringLiteral("/engine/steward-engine-tool"));
    ASSERT_TRUE(QFile::link(open.filePath(QStringLiteral("tool")),
                            base + QStringLiteral("/engine/steward-engine-tool")));
    EXPECT_FALSE(rootOwnedTree(str(base + QStringLiteral("/engine")), why));
    EXPECT_NE(why.find("someone other than root"), std::string::npos) << why;
    QDir(base).removeRecursively();
}

// A folder only root can change is not enough: another program's install.sh
// there is not Steward's engine. Steward's own is the one installed with the
// helper, or the one beside an app installed where only root can write.
TEST(SignedEngine, OnlyStewardsOwnInstalledEngineIsTrustedUnsigned) {
    // Laid out like an installation prefix, with bin beside share, because an engine can be
    // accepted for the app that is installed next to it.
    const QString base = QStringLiteral(STEWARD_TEST_BINARY_DIR) + QStringLiteral("/root-prefix");
    QDir(base).removeRecursively();
    const QString engine = base + QStringLiteral("/share/steward/engine");
    const QString other = base + QStringLiteral("/share/other-program");
    ASSERT_TRUE(QDir().mkpath(engine));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/bin")));
    std::string why;
    if (::geteuid() != 0 || !rootOwnedPath(str(base), why)) {
        GTEST_SKIP() << "needs a folder only root may change: " << why;
    }
    // Both folders get the same files, so that what is in them can't be the reason for treating
    // them differently.
    for (const QString& folder : {engine, other}) {
        Sandbox::write(folder + QStringLiteral("/install.sh"), "#!/bin/bash\n");
        Sandbox::write(folder + QStringLiteral("/VERSION"), "7\n");
    }
    // Runs the choice with a signature key that fits neither folder. The stage path doesn't exist
    // and isn't needed: a folder accepted unsigned is returned as it is, without a copy.
    const auto check = [](const QString& folder, const std::string& builtIn,
                          std::optional<long long> installed = std::nullopt) {
        // A release key, but neither folder is signed with it.
        return admin::trustedEngine(
            {str(folder), builtIn, Signer().publicKey(), "/nonexistent", installed});
    };
    const std::string elsewhere = "/usr/share/steward/engine";

    // Another program's root-owned folder, even named as the helper's own
    // engine: refused with the signature's reason.
    for (const auto& chosen : {check(other, elsewhere), check(engine, elsewhere)}) {
        ASSERT_TRUE(std::holds_alternative<admin::Refusal>(chosen));
        EXPECT_EQ(std::get<admin::Refusal>(chosen).message,
                  "The engine folder isn't signed: it has no manifest and signature.");
    }
    // The helper's own engine folder, as it is.
    EXPECT_EQ(std::get<std::string>(check(other, str(other))), str(other));
    // An engine beside an app installed there.
    Sandbox::write(base + QStringLiteral("/bin/StewardApp"), "program\n");
    // The same call as in the loop above, now accepted: the only thing that has changed is the app
    // in bin.
    EXPECT_EQ(std::get<std::string>(check(engine, elsewhere)), str(engine));
    // Its version counts for an update too.
    const auto older = check(engine, elsewhere, 8);
    // The folder has no manifest, so the 7 comes from its VERSION file. Being trusted for its
    // place doesn't excuse it from being newer than the 8 installed.
    ASSERT_TRUE(std::holds_alternative<admin::Refusal>(older));
    EXPECT_EQ(std::get<admin::Refusal>(older).message,
              "Protection wasn't updated: this engine (version 7) isn't newer than the one "
              "installed (version 8).");
    // Without a release key, only Steward's own.
    const auto unsignedOther =
        admin::trustedEngine({str(other), elsewhere, "", "/nonexistent", std::nullopt});
    ASSERT_TRUE(std::holds_alternative<admin::Refusal>(unsignedOther));
    EXPECT_TRUE(std::get<admin::Refusal>(unsignedOther)
                    .message.starts_with("This build has no release key, so protection installs "
                                         "only from Steward's own installed engine"))
        << std::get<admin::Refusal>(unsignedOther).message;
    QDir(base).removeRecursively();
}

// ---- the person's own files -----------------------------------------------------

TEST(UserFiles, ReadOnlyTheOwnersRegularFilesWithoutLinks) {
    // The secret is readable by the test's own user, so when a row is refused it is the function's
    // rules at work and not the system's permissions.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("steward"));
    QDir().mkpath(folder);
    Sandbox::write(folder + QStringLiteral("/additions.txt"), "one.example\n");
    Sandbox::write(dir.filePath(QStringLiteral("secret")), "root only\n");
    QFile::link(dir.filePath(QStringLiteral("secret")), folder + QStringLiteral("/linked.txt"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    // Leads to the proper folder with the proper file in it; only the way there, through a link,
    // is wrong.
    QFile::link(folder, dir.filePath(QStringLiteral("via-link")));
    const OwnerInfo owner{::getuid(), str(folder)};

    std::string error;
    EXPECT_EQ(readUserFile(owner, "additions.txt", 1000, error), "one.example\n");
    // The cap is a limit and not a length to cut at: additions.txt has 12 bytes, and with a cap of
    // 4 it is refused instead of being read in part.
    const struct {
        const char* name;
        OwnerInfo owner;
        const char* file;
        std::size_t cap;
    } refused[] = {
        {"a link as the file", owner, "linked.txt", 1000},
        {"a link as the folder", OwnerInfo{::getuid(), str(dir.filePath("via-link"))},
         "additions.txt", 1000},
        {"a way out", owner, "../secret", 1000},
        {"an absolute name", owner, "/etc/hostname", 1000},
        {"a folder", owner, "sub", 1000},
        {"another owner", OwnerInfo{::getuid() + 1, str(folder)}, "additions.txt", 1000},
        {"too large", owner, "additions.txt", 4},
        {"missing", owner, "blocked-apps.txt", 1000},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        // Emptied so that a reason left by the row before can't pass for this one's.
        error.clear();
        EXPECT_EQ(readUserFile(row.owner, row.file, row.cap, error), std::nullopt);
        EXPECT_FALSE(error.empty());
    }
}

TEST(UserFiles, OwnerRecord) {
    std::string error;
    const auto owner = parseOwnerInfo("uid=1000\nfolder=/home/ana/.local/share/steward\n", error);
    ASSERT_TRUE(owner) << error;
    EXPECT_EQ(owner->uid, 1000u);
    EXPECT_EQ(owner->folder, "/home/ana/.local/share/steward");
    // In turn: no folder, a uid that isn't a number, a relative folder, one with a step upwards, a
    // line too many, and the root folder itself. The record must hold just the two known values,
    // and the folder must be a plain absolute path below the root.
    for (const char* text :
         {"uid=1000\n", "uid=x\nfolder=/a\n", "uid=1\nfolder=a/b\n", "uid=1\nfolder=/a/../etc\n",
          "uid=1\nfolder=/a\nextra=1\n", "uid=1\nfolder=/\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseOwnerInfo(text, error));
    }
}

TEST(UserFiles, APasswordFileMustBePrivateToTheCaller) {
    PrivateDir secrets;
    const QString pw = secrets.file(QStringLiteral("pw"), "secret");
    std::string error;
    EXPECT_EQ(readPrivateFile(str(pw), ::getuid(), 4096, error), "secret");
    // The file hasn't changed; asked for on behalf of another uid, it is somebody else's and is
    // refused.
    EXPECT_FALSE(readPrivateFile(str(pw), ::getuid() + 1, 4096, error));
    // The link and its target are both in the private folder and both the caller's, so it is
    // refused for being a link.
    QFile::link(pw, secrets.dir.filePath(QStringLiteral("link")));
    EXPECT_FALSE(readPrivateFile(str(secrets.dir.filePath(QStringLiteral("link"))), ::getuid(),
                                 4096, error));
    ::chmod(QFile::encodeName(secrets.dir.path()).constData(), 0755);
    // The file itself is still closed to others. Opening its folder to them is enough for a
    // refusal, and the step comes last because it would spoil the cases before it.
    EXPECT_FALSE(readPrivateFile(str(pw), ::getuid(), 4096, error));
    EXPECT_EQ(error, "its folder isn't private to the calling user");
}
