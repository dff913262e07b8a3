/*
 * Works out from text what a desktop entry or command line starts: a program, a Flatpak app or a
 * snap. Entry bytes pass through entryGroup and parseEntry to launchOf, which splits the Exec
 * value with splitExec and resolves the words in launchOfCommandAt. That function is entered
 * again, one level deeper, for each env or "sh -c" wrapper it can see through. refusalOf then
 * holds the finished Launch against the list in essentialKind. Separate parsers read the
 * blocked-apps list, systemd unit names, snap.yaml and Flatpak sandbox info; no call leaves state
 * behind for the next.
 */
#include "StewardKit/AppLaunch.h"

#include "StewardKit/Text.h"

#include <QHash>

namespace steward::apps {
namespace {

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Splits at the first separator that ends a non-empty piece; empty pieces are
// dropped and do not count as the split.
QStringList splitOnceDroppingEmpty(const QString& s, QChar separator) {
    // `start` marks where the current piece begins, and moves past a separator that closes
    // nothing. "|a|b|c" split at "|" gives "a" and "b|c": the leading separator is skipped, and
    // the one after "a" is the only split.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != separator) {
            continue;
        }
        if (i > start) {
            pieces.append(s.mid(start, i - start));
            start = i + 1;
            if (start < s.size()) {
                pieces.append(s.mid(start));
            }
            return pieces;
        }
        start = i + 1;
    }
    if (start < s.size()) {
        pieces.append(s.mid(start));
    }
    return pieces;
}

// The string-level escapes of a desktop entry value.
QString unescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as it is; the test
        // also keeps the read of the next character in range.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Unknown escapes keep their backslash, because Exec has a second level of quoting: \"
            // must reach splitExec unchanged to be resolved there.
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

QString fileName(const QString& path) {
    // Without a "/" lastIndexOf gives -1, so mid starts at 0 and the whole string is the name. A
    // path that ends in "/" gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isAssignment(const QString& word) {
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    // "=x" has no name before the sign and is no assignment. The loop below accepts "A1=x" but
    // refuses "1A=x", and also "--unset=X" because of its dashes.
    if (eq <= 0) {
        return false;
    }
    for (qsizetype i = 0; i < eq; ++i) {
        const QChar c = word[i];
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || (i == 0 && c.isDigit())) {
            return false;
        }
    }
    return true;
}

Launch unknown(const QString& why) {
    Launch launch;
    launch.why = why;
    return launch;
}

// Used in three places: to look inside "sh -c", to recognise interpreters, and as the first group
// of essentialKind. A name added here changes all three.
const QStringList kShells = {
    QStringLiteral("sh"),   QStringLiteral("bash"),   QStringLiteral("dash"), QStringLiteral("zsh"),
    QStringLiteral("ksh"),  QStringLiteral("mksh"),   QStringLiteral("fish"), QStringLiteral("csh"),
    QStringLiteral("tcsh"), QStringLiteral("busybox")};

// Programs that run a script named as their first argument that is no
// option; a script of their own is what the entry starts.
bool isInterpreter(const QString& name) {
    static const QStringList prefixes = {
        QStringLiteral("python"), QStringLiteral("perl"),  QStringLiteral("ruby"),
        QStringLiteral("node"),   QStringLiteral("php"),   QStringLiteral("lua"),
        QStringLiteral("gjs"),    QStringLiteral("tclsh"), QStringLiteral("wish")};
    if (kShells.contains(name)) {
        return true;
    }
    for (const QString& prefix : prefixes) {
        if (name.startsWith(prefix)) {
            // What follows the prefix may only be a version, possibly empty: "python3.11" leaves
            // "3.11" and counts, while "python3-config" leaves "3-config" and does not.
            const QString rest = name.mid(prefix.size());
            bool versionOnly = true;
            for (const QChar c : rest) {
                versionOnly = versionOnly && (c.isDigit() || c == QLatin1Char('.'));
            }
            if (versionOnly) {
                return true;
            }
        }
    }
    return false;
}

// Declared ahead because throughEnv and launchOfCommandAt call each other.
Launch launchOfCommandAt(QStringList args, int depth);

// env [-i] [-u NAME] [-C DIR] [--] [NAME=VALUE...] COMMAND...
Launch throughEnv(QStringList args, int depth) {
    // The list is this function's own copy, so the word "env" and then its options can be taken
    // off the front until the command is first.
    args.removeFirst();
    while (!args.isEmpty()) {
        const QString& a = args.first();
        // `a` refers into args and must not be read after a removal; the branches that remove
        // words go straight to the next round or leave the loop.
        if (a == QLatin1String("-i") || a == QLatin1String("-") ||
            a == QLatin1String("--ignore-environment") || a.startsWith(QLatin1String("--unset=")) ||
            a.startsWith(QLatin1String("--chdir=")) || isAssignment(a)) {
            args.removeFirst();
        } else if (a == QLatin1String("-u") || a == QLatin1String("-C")) {
            // These options have their value in the next word, so both go. The minimum covers a
            // command that ends right after the option.
            args.remove(0, std::min<qsizetype>(2, args.size()));
        } else if (a == QLatin1String("--")) {
            args.removeFirst();
            break;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // An option not listed above may take a value or hold a command itself, so the next
            // word can't be taken for the program.
            return unknown(QStringLiteral("env is given an option (%1) that hides which program "
                                          "it runs")
                               .arg(a));
        } else {
            break;
        }
    }
    // After "--" the loop above stops without looking at the assignments that may still stand
    // before the command.
    while (!args.isEmpty() && isAssignment(args.first())) {
        args.removeFirst();
    }
    if (args.isEmpty()) {
        return unknown(QStringLiteral("env is given no program"));
    }
    return launchOfCommandAt(args, depth + 1);
}

// flatpak run [OPTIONS] ID[/ARCH/BRANCH] [ARGS]
Launch throughFlatpak(const QStringList& args) {
    // Options may stand between "flatpak" and "run", so the word is searched for. The result is -1
    // when it is absent.
    const qsizetype run = args.indexOf(QStringLiteral("run"));
    if (run < 1) {
        return unknown(QStringLiteral("flatpak is run without \"run\""));
    }
    Launch launch;
    for (qsizetype i = run + 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--command="))) {
            launch.command = a.mid(10);
        } else if (a == QLatin1String("--command") && i + 1 < args.size()) {
            launch.command = args[++i];
        } else if (a.startsWith(QLatin1Char('-'))) {
            continue;
        } else {
            // "org.example.App/x86_64/stable" gives "org.example.App". The loop ends here because
            // later words are the app's own arguments, and a "--command" among them says nothing
            // about the launch.
            launch.appId = a.section(QLatin1Char('/'), 0, 0);
            break;
        }
    }
    // Flatpak ids are dotted names, so a word without a dot is not taken for one.
    if (launch.appId.isEmpty() || !launch.appId.contains(QLatin1Char('.'))) {
        return unknown(QStringLiteral("flatpak run names no app"));
    }
    launch.kind = Launch::Kind::flatpak;
    return launch;
}

Launch snapNamed(const QString& name) {
    // "foo.bar" gives the snap "foo" and the app "bar"; plain "foo" gives "foo" for both. A name
    // that starts with "." has no snap part and ends up unknown.
    const QString snap = name.section(QLatin1Char('.'), 0, 0);
    if (snap.isEmpty()) {
        return unknown(QStringLiteral("snap run names no snap"));
    }
    Launch launch;
    launch.kind = Launch::Kind::snap;
    launch.appId = snap;
    // NAME.APP runs the app APP of the snap; NAME alone its app NAME.
    launch.command = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), 1) : snap;
    return launch;
}

Launch launchOfCommandAt(QStringList args, int depth) {
    // Each wrapper adds one level, and levels 0 to 4 are allowed. Four nested "env" words before a
    // program still resolve; a fifth makes the launch unknown, which bounds the recursion.
    if (depth > 4) {
        return unknown(QStringLiteral("the command wraps itself too deeply"));
    }
    while (!args.isEmpty() && isAssignment(args.first())) {
        args.removeFirst();
    }
    if (args.isEmpty()) {
        return unknown(QStringLiteral("the command is empty"));
    }
    // The path as written is kept for the result, while the wrappers are told apart by file name,
    // so "/usr/bin/env" and "env" are treated alike.
    const QString program = args.first();
    const QString name = fileName(program);
    if (name == QLatin1String("env")) {
        return throughEnv(args, depth);
    }
    if (name == QLatin1String("flatpak")) {
        return throughFlatpak(args);
    }
    // Here the folder decides and not the file name: "/snap/bin/foo.bar" is the app "bar" of the
    // snap "foo".
    if (program.startsWith(QLatin1String("/snap/bin/"))) {
        return snapNamed(name);
    }
    if (name == QLatin1String("snap")) {
        // An option after "run" is not interpreted; the launch becomes unknown instead of taking a
        // wrong word for the snap.
        if (args.size() >= 3 && args[1] == QLatin1String("run") &&
            !args[2].startsWith(QLatin1Char('-'))) {
            return snapNamed(args[2]);
        }
        return unknown(QStringLiteral("snap is run without \"run NAME\""));
    }
    // Only a "-c" directly after the shell's name is looked into. Words after the command string
    // are the shell's positional parameters; splitShell refuses an expandable "$", so they can't
    // alter which program is found.
    if (kShells.contains(name) && args.size() >= 3 && args[1] == QLatin1String("-c")) {
        const auto inner = splitShell(args[2]);
        if (!inner) {
            return unknown(QStringLiteral("its shell command is more than one plain command"));
        }
        return launchOfCommandAt(*inner, depth + 1);
    }
    Launch launch;
    launch.kind = Launch::Kind::program;
    launch.program = program;
    // "python3 -u /opt/x/main.py" gives the program "python3" and the script "/opt/x/main.py". An
    // interpreter without a script leaves `script` empty, and refusalOf relies on that to tell a
    // bare shell from a shell script.
    if (isInterpreter(name)) {
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString& a = args[i];
            if (a == QLatin1String("-c") || a == QLatin1String("-m") || a == QLatin1String("-e") ||
                a == QLatin1String("-")) {
                // Code given on the command line: the interpreter itself is
                // what runs, and that is no app of its own.
                return unknown(QStringLiteral("%1 runs code given on its command line").arg(name));
            }
            if (!a.startsWith(QLatin1Char('-'))) {
                launch.script = a;
                break;
            }
        }
    }
    return launch;
}

} // namespace

QList<BlockedApp> parseBlockedApps(const QString& text) {
    QList<BlockedApp> apps;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The cut is made at the first "#" anywhere in the line, so a name can't contain one.
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            line.truncate(hash);
        }
        line = trimmedSpacesAndTabs(line);
        if (line.isEmpty()) {
            continue;
        }
        const QStringList pieces = splitOnceDroppingEmpty(line, QLatin1Char('|'));
        // A line of nothing but "|" yields no pieces, and pieces[0] below needs at least one.
        if (pieces.isEmpty()) {
            continue;
        }
        const QString id = trimmedSpacesAndTabs(pieces[0]);
        if (id.isEmpty() || !id.contains(QLatin1Char('.'))) {
            continue;
        }
        const QString name = pieces.size() > 1 ? trimmedSpacesAndTabs(pieces[1]) : QString();
        // Repeated ids are appended again, so a caller that counts or limits apps sees every
        // listed line.
        apps.append(BlockedApp{id, name.isEmpty() ? id : name});
    }
    return apps;
}

std::optional<QHash<QString, QString>> entryGroup(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    bool inEntry = false;
    bool sawEntry = false;
    QHash<QString, QString> keys;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first [Desktop Entry] group counts; actions are
            // groups of their own.
            inEntry = !sawEntry && line == QLatin1String("[Desktop Entry]");
            // Once set this stays set, so a second [Desktop Entry] group is passed over like any
            // other group.
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry || line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped. A localized key such as
        // "Name[de]" is stored under that full name and does not collide with "Name".
        if (eq > 0 && !keys.contains(line.left(eq).trimmed())) {
            // Trimming comes before unescaping, so a space written as \s at either end of the
            // value survives.
            keys.insert(line.left(eq).trimmed(), unescapeValue(line.mid(eq + 1).trimmed()));
        }
    }
    // A group that is present but empty returns an empty hash; only a missing group returns
    // nothing.
    if (!sawEntry) {
        return std::nullopt;
    }
    return keys;
}

std::optional<EntryKeys> parseEntry(const QByteArray& bytes) {
    const auto keys = entryGroup(bytes);
    if (!keys) {
        return std::nullopt;
    }
    // The values are matched to the fields of EntryKeys by position, so the two orders must stay
    // the same. A missing key becomes an empty string, which launchOf reads as not set.
    return EntryKeys{keys->value(QStringLiteral("Type")), keys->value(QStringLiteral("Exec")),
                     keys->value(QStringLiteral("TryExec")),
                     keys->value(QStringLiteral("X-Flatpak")),
                     keys->value(QStringLiteral("X-SnapInstanceName"))};
}

std::optional<QStringList> splitExec(const QString& exec) {
    QStringList args;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Closing the quote does not end the word: "a b"c is the single argument a bc. Inside
            // the quotes spaces and field codes are plain text.
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (isSpaceOrTab(c) || c == QLatin1Char('\n')) {
            // Only `inWord` tells whether a word has begun, because a word can be empty so far, as
            // after "" or a field code.
            if (inWord) {
                args.append(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\'')) {
            // Not the format's own quoting, but launchers parse the line as a
            // shell would, and entries rely on it.
            const qsizetype end = exec.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word += exec.mid(i + 1, end - i - 1);
            // Leaves the index on the closing quote, which the loop's own step then passes.
            i = end;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // "prog --name=%c %U" becomes "prog" and "--name=" plus an empty word that is dropped
            // further down. An unlisted code keeps its "%", and a "%" at the very end is an
            // ordinary character.
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                word += QLatin1Char('%');
            } else if (code == QLatin1Char('i') && word.isEmpty()) {
                // "--icon NAME" when the entry has an icon; nothing of the program.
            } else if (!QStringLiteral("fFuUickdDnNvm").contains(code)) {
                word += c;
                word += code;
            }
        } else {
            word += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        args.append(word);
    }
    // A word that was only a field code is no argument.
    QStringList kept;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The first word is kept even when empty, so that the check below can refuse the line. In
        // "%f prog" the second word would otherwise move up and pass for the program.
        if (!args[i].isEmpty() || i == 0) {
            kept.append(args[i]);
        }
    }
    if (kept.isEmpty() || kept.first().isEmpty()) {
        return std::nullopt;
    }
    return kept;
}

std::optional<QStringList> splitShell(const QString& command) {
    // Tested on unquoted characters only: a;b is refused, while 'a;b' is one word. Double quotes
    // have their own, shorter test because a shell still expands "$" and "`" inside them.
    static const QString special = QStringLiteral(";&|<>$`()*?[~{}#\n\r");
    QStringList args;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (isSpaceOrTab(c)) {
            if (inWord) {
                args.append(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the quotes are read, so '' counts as an argument. Unlike splitExec, this
        // function keeps empty arguments.
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word += command.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('"')) {
            // Moves the shared index on to the closing quote. Running off the end instead means
            // the quote was never closed, which the check after the loop catches.
            for (++i; i < command.size() && command[i] != QLatin1Char('"'); ++i) {
                const QChar d = command[i];
                if (d == QLatin1Char('$') || d == QLatin1Char('`')) {
                    return std::nullopt;
                }
                // An escaped "$" is skipped over here together with its backslash and so never
                // reaches the refusal above. Before other characters the backslash is kept, as a
                // shell does inside double quotes.
                if (d == QLatin1Char('\\') && i + 1 < command.size() &&
                    QStringLiteral("\"\\$`").contains(command[i + 1])) {
                    ++i;
                }
                word += command[i];
            }
            if (i >= command.size()) {
                return std::nullopt;
            }
        } else if (c == QLatin1Char('\\')) {
            // A backslash at the end, or before a line break, continues the command on another
            // line, which is more than this function takes on.
            if (i + 1 >= command.size() || command[i + 1] == QLatin1Char('\n')) {
                return std::nullopt;
            }
            word += command[++i];
        } else if (special.contains(c)) {
            return std::nullopt;
        } else {
            word += c;
        }
    }
    if (inWord) {
        args.append(word);
    }
    // "A=1 exec prog -x" loses the assignment here and "exec" below, which leaves "prog -x".
    while (!args.isEmpty() && isAssignment(args.first())) {
        args.removeFirst();
    }
    if (!args.isEmpty() && args.first() == QLatin1String("exec")) {
        args.removeFirst();
        if (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
            return std::nullopt; // exec -a NAME and the like
        }
    }
    // Reached with no words for an empty command, for assignments alone, and for a bare "exec";
    // none of them starts a program.
    if (args.isEmpty()) {
        return std::nullopt;
    }
    return args;
}

Launch launchOfCommand(const QStringList& arguments) {
    return launchOfCommandAt(arguments, 0);
}

Launch launchOf(const EntryKeys& keys) {
    // The exported id settles kind and appId whatever Exec says; Exec is read only for details
    // such as --command. The inner call passes both package keys empty, so it goes straight to the
    // Exec rules and recurses no further.
    if (!keys.flatpak.isEmpty()) {
        Launch launch = launchOf(EntryKeys{keys.type, keys.exec, keys.tryExec, {}, {}});
        // When Exec leads to something else, all it gave is thrown away, so no program, command or
        // reason from another launch is mixed with this id.
        if (launch.kind != Launch::Kind::flatpak || launch.appId != keys.flatpak) {
            launch = Launch{};
        }
        launch.kind = Launch::Kind::flatpak;
        launch.appId = keys.flatpak;
        return launch;
    }
    // Exec is preferred when it names the same snap, because "/snap/bin/foo.bar" also tells the
    // app. Otherwise the app is taken to have the snap's own name.
    if (!keys.snap.isEmpty()) {
        Launch launch = launchOf(EntryKeys{keys.type, keys.exec, keys.tryExec, {}, {}});
        return launch.kind == Launch::Kind::snap && launch.appId == keys.snap
                   ? launch
                   : snapNamed(keys.snap);
    }
    // A missing Type is accepted as an application. Links and directories return here, before
    // TryExec could give them a program.
    if (!keys.type.isEmpty() && keys.type != QLatin1String("Application")) {
        return unknown(QStringLiteral("the entry is no application (Type=%1)").arg(keys.type));
    }
    Launch launch = unknown(QStringLiteral("the entry has no Exec line"));
    if (!keys.exec.isEmpty()) {
        const auto args = splitExec(keys.exec);
        launch = args ? launchOfCommand(*args)
                      : unknown(QStringLiteral("its Exec line has an unbalanced quote"));
    }
    // With Exec "sh -c 'a && b'" and TryExec "foo", splitShell refuses the "&", the launch is
    // unknown, and "foo" is the answer. A launch that Exec did settle is never replaced.
    if (launch.kind == Launch::Kind::unknown && !keys.tryExec.isEmpty()) {
        Launch fallback;
        fallback.kind = Launch::Kind::program;
        fallback.program = keys.tryExec;
        return fallback;
    }
    return launch;
}

std::optional<QString> essentialKind(const QString& program) {
    struct Group {
        QString kind;
        QStringList names;
    };
    // The one list. A name ending in "*" stands for every name it starts.
    static const QList<Group> groups = {
        {QStringLiteral("a shell"), kShells},
        {QStringLiteral("part of the display server and the session"),
         {QStringLiteral("Xorg"),           QStringLiteral("X"),
          QStringLiteral("Xwayland"),       QStringLiteral("xinit"),
          QStringLiteral("startx"),         QStringLiteral("gnome-shell"),
          QStringLiteral("gnome-session*"), QStringLiteral("mutter"),
          QStringLiteral("kwin*"),          QStringLiteral("plasmashell"),
          QStringLiteral("startplasma*"),   QStringLiteral("ksmserver"),
          QStringLiteral("xfce4-session"),  QStringLiteral("xfwm4"),
          QStringLiteral("lxsession"),      QStringLiteral("cinnamon*"),
          QStringLiteral("mate-session"),   QStringLiteral("weston"),
          QStringLiteral("sway"),           QStringLiteral("gdm*"),
          QStringLiteral("sddm*"),          QStringLiteral("lightdm*"),
          QStringLiteral("dbus-daemon"),    QStringLiteral("dbus-broker*")}},
        {QStringLiteral("part of the system’s start-up (init and systemd)"),
         {QStringLiteral("init"), QStringLiteral("systemd*"), QStringLiteral("systemctl"),
          QStringLiteral("loginctl"), QStringLiteral("login"), QStringLiteral("agetty")}},
        {QStringLiteral("how administrator rights are asked for"),
         {QStringLiteral("pkexec"), QStringLiteral("sudo"), QStringLiteral("su"),
          QStringLiteral("doas"), QStringLiteral("polkitd"), QStringLiteral("polkit-*"),
          QStringLiteral("lxpolkit")}},
        {QStringLiteral("the package manager"),
         {QStringLiteral("apt"), QStringLiteral("apt-get"), QStringLiteral("aptitude"),
          QStringLiteral("dpkg"), QStringLiteral("synaptic*"), QStringLiteral("gnome-software"),
          QStringLiteral("plasma-discover"), QStringLiteral("packagekitd"), QStringLiteral("pkcon"),
          QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("snapd"),
          QStringLiteral("dnf"), QStringLiteral("rpm"), QStringLiteral("pacman"),
          QStringLiteral("zypper")}},
        {QStringLiteral("part of Steward"),
         {QStringLiteral("StewardApp"), QStringLiteral("steward-*")}},
    };
    const QString name = fileName(program);
    // An empty program, or a path that ends in "/", has no file name to compare.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // The first match wins, so the order of the groups decides the wording when patterns overlap.
    // "polkit-*" is compared as the start "polkit-", which "polkitd" lacks; that is why it has an
    // entry of its own. Comparison is case-sensitive.
    for (const Group& group : groups) {
        for (const QString& listed : group.names) {
            const bool match = listed.endsWith(QLatin1Char('*'))
                                   ? name.startsWith(listed.chopped(1))
                                   : name == listed;
            if (match) {
                return group.kind;
            }
        }
    }
    return std::nullopt;
}

QString essentialReason(const QString& program, const QString& kind) {
    // Both values go into one arg call, which fills the places in a single pass, so a "%2" in a
    // file name is not replaced.
    return QStringLiteral("%1 is %2, which this computer can\u2019t work without.")
        .arg(fileName(program), kind);
}

std::optional<QString> refusalOf(const Launch& launch) {
    // Bare "bash" is checked and refused, while "bash /opt/x/run.sh" passes because the script is
    // what the entry starts. Flatpak, snap and unknown launches carry no program to check and give
    // no reason either.
    if (launch.kind != Launch::Kind::program || !launch.script.isEmpty()) {
        return std::nullopt;
    }
    if (const auto kind = essentialKind(launch.program)) {
        return essentialReason(launch.program, *kind);
    }
    return std::nullopt;
}

std::optional<QString> desktopFileId(const QString& relativePath) {
    if (!relativePath.endsWith(QLatin1String(".desktop")) ||
        relativePath.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // A copy, because replace changes the string in place: "kde/foo.desktop" becomes
    // "kde-foo.desktop".
    QString id = relativePath;
    return id.replace(QLatin1Char('/'), QLatin1Char('-'));
}

bool unitIsApp(const QString& unit, const QString& appId) {
    QString rest;
    if (unit.startsWith(QLatin1String("app-")) && unit.endsWith(QLatin1String(".scope"))) {
        // Takes off the 4 characters of "app-" and the 6 of ".scope"; the service branch takes 8
        // for ".service".
        rest = unit.mid(4).chopped(6);
    } else if (unit.startsWith(QLatin1String("app-")) && unit.endsWith(QLatin1String(".service"))) {
        rest = unit.mid(4).chopped(8);
    } else {
        return false;
    }
    // indexOf finds an empty string at every position, so without this check an empty id could
    // match another app's unit.
    if (appId.isEmpty()) {
        return false;
    }
    // With dashes inside the id escaped, a plain "-" next to it can be read as a boundary between
    // the parts of the unit name.
    const QString id = QString(appId).replace(QLatin1Char('-'), QLatin1String("\\x2d"));
    // The id stands alone, or after a launcher's name, and before the
    // random part (after "-" or "@") or at the end.
    qsizetype from = 0;
    while (true) {
        // For "app-gnome-org.x.App-12.scope" the rest is "gnome-org.x.App-12". The id "org.x.App"
        // is found at 6 with "-" on both sides and matches; "x.App" is found at 10 after a "." and
        // does not.
        const qsizetype at = rest.indexOf(id, from);
        if (at < 0) {
            return false;
        }
        const qsizetype end = at + id.size();
        const bool startOk = at == 0 || rest[at - 1] == QLatin1Char('-');
        const bool endOk =
            end == rest.size() || rest[end] == QLatin1Char('-') || rest[end] == QLatin1Char('@');
        if (startOk && endOk) {
            return true;
        }
        // Moves on by one character and not by the id's length, so an overlapping later occurrence
        // is tried too.
        from = at + 1;
    }
}

std::optional<QString> snapOfUnit(const QString& unit) {
    if (!unit.startsWith(QLatin1String("snap.")) ||
        !(unit.endsWith(QLatin1String(".scope")) || unit.endsWith(QLatin1String(".service")))) {
        return std::nullopt;
    }
    // Takes the second dotted part: "snap.foo.bar-1234.scope" gives "foo".
    const QString name = unit.section(QLatin1Char('.'), 1, 1);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> flatpakAppOfInfo(const QByteArray& bytes) {
    bool inApplication = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header sets this anew, so a "name=" line in another group is not taken
            // for the app id.
            inApplication = line == QLatin1String("[Application]");
        } else if (inApplication && line.startsWith(QLatin1String("name="))) {
            const QString id = line.mid(5).trimmed();
            if (!id.isEmpty()) {
                return id;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> snapAppCommand(const QByteArray& snapYaml, const QString& app) {
    // apps:
    //   APP:
    //     command: PROGRAM [ARGS]
    bool inApps = false;
    bool inApp = false;
    // Unknown until the first indented line under "apps:", whose indentation then counts as the
    // level of app names. The file may therefore indent by any number of spaces.
    int appIndent = -1;
    for (const QByteArray& raw : snapYaml.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        int indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' ')) {
            ++indent;
        }
        // A line at the left margin ends whatever section was open, so a "command:" elsewhere in
        // the file is not considered.
        if (indent == 0) {
            inApps = trimmed == QLatin1String("apps:");
            inApp = false;
            continue;
        }
        if (!inApps) {
            continue;
        }
        if (appIndent < 0) {
            appIndent = indent;
        }
        // Each line at this level starts another app, so `inApp` is cleared again as soon as the
        // wanted app's block is over.
        if (indent == appIndent) {
            inApp = trimmed == app + QLatin1Char(':');
            continue;
        }
        // The colon is part of the match, which keeps "command-chain:" from being read as the
        // command.
        if (inApp && trimmed.startsWith(QLatin1String("command:"))) {
            QString command = trimmed.mid(8).trimmed();
            if (command.size() >= 2 &&
                (command.startsWith(QLatin1Char('"')) || command.startsWith(QLatin1Char('\'')))) {
                command = command.mid(1, command.size() - 2);
            }
            // Only the program is wanted: "$SNAP/bin/foo --x", with its quotes already removed, is
            // cut to "$SNAP/bin/foo", and the loop below leaves "bin/foo".
            command = command.section(QLatin1Char(' '), 0, 0);
            for (const QString& prefix : {QStringLiteral("$SNAP/"), QStringLiteral("${SNAP}/")}) {
                if (command.startsWith(prefix)) {
                    command = command.mid(prefix.size());
                }
            }
            // The result is promised relative to the snap's folder, so an absolute path, any ".."
            // and a variable still left in it yield nothing.
            if (command.isEmpty() || command.startsWith(QLatin1Char('/')) ||
                command.contains(QLatin1String("..")) || command.contains(QLatin1Char('$'))) {
                return std::nullopt;
            }
            return command;
        }
    }
    return std::nullopt;
}

} // namespace steward::apps
