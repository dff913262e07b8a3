/*
 * Downloads the category and ads lists with curl, checks them and puts them in place of the old
 * ones. There are two routes. listsRefresh downloads straight into the lists folder and merges;
 * listsFetch downloads into a folder of its own, from which takeFetchedLists copies, checks again
 * and merges. Both rest on refreshOne or checkList, which throw to refuse a list, so the previous
 * one stays. A ".source" record beside a list holds its hash and the server's validators: it makes
 * the next request conditional and shows takeFetchedLists what is new.
 */
#include "lists/ListRefresh.h"

#include "StewardKit/ServiceHosts.h"
#include "StewardState/Categories.h"
#include "lists/Lists.h"
#include "lists/NameMerge.h"
#include "machine/CurlRun.h"
#include "machine/SystemRecord.h"
#include "network/ServiceHosts.h"
#include "state/Backend.h"
#include "state/Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

// A list must name at least this many sites to be taken: an error page or a
// list emptied upstream would otherwise quietly unblock a category.
constexpr std::size_t kMinNames = 200;
// A download holding fewer than this share of the last good list's names is
// taken for a broken one.
constexpr double kMinShareOfLast = 0.5;
// 67108864 bytes, used when the environment gives no usable value. The limit applies to the
// download and again to the copy made by takeFetchedLists.
constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;
constexpr int kDefaultTimeoutSeconds = 300;
constexpr qint64 kDayAfterSuccess = 24 * 3600;
// One failed list makes the whole round count as failed, so all sources are asked again after an
// hour instead of a day.
constexpr qint64 kRetryAfterFailure = 3600;

// The category lists and the ads list.
const QStringList kDownloadable = [] {
    // Built once, at program start. readSources accepts no other list names.
    QStringList lists;
    for (const std::string_view name : statefile::kKnownCategories) {
        lists.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    lists.append(QStringLiteral("ads"));
    return lists;
}();

// One line of the sources file. `list` is one of kDownloadable, while `url` is still unchecked
// until refreshOne passes it to addressAllowed.
struct Source {
    QString list;
    QString url;
};

struct Settings {
    qint64 maxBytes = kDefaultMaxBytes;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool loopbackHttp = false;
};

// Unset, not a number, zero and negative all give the fallback; "64M" does too, because the whole
// text must be a number.
qint64 positiveSetting(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

Settings settings() {
    Settings s;
    s.maxBytes = positiveSetting("STEWARD_LISTS_MAX_BYTES", kDefaultMaxBytes);
    s.timeoutSeconds = int(positiveSetting("STEWARD_LISTS_TIMEOUT", kDefaultTimeoutSeconds));
    // Only a test serves lists over plain http, and only on this machine.
    s.loopbackHttp = qEnvironmentVariable("STEWARD_LISTS_LOOPBACK_HTTP") == QLatin1String("1");
    return s;
}

// Strict parsing refuses a malformed address instead of mending it, and one with a user name or
// password in it is refused as well. QUrl gives the scheme in lower case, so "HTTPS" in the file
// also passes.
bool addressAllowed(const QString& text, const Settings& s) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http") || !s.loopbackHttp) {
        return false;
    }
    // QUrl gives an IPv6 host without its brackets, hence the bare "::1" below.
    static const QRegularExpression loopbackV4(
        QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString host = url.host();
    return host == QLatin1String("localhost") || host == QLatin1String("::1") ||
           loopbackV4.match(host).hasMatch();
}

// Reads lines of the form "list address". Without the file there are no sources, and a round with
// none counts as a success.
QList<Source> readSources(const Layout& layout) {
    QList<Source> sources;
    const auto text = readOwn(layout.file(statefile::kListSources));
    if (!text) {
        return sources;
    }
    for (QString line : QString::fromUtf8(*text).split(QLatin1Char('\n'))) {
        // A # anywhere starts a comment, not just at the beginning of a line, so an address can't
        // carry a fragment.
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            line.truncate(hash);
        }
        const QStringList fields =
            line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.isEmpty()) {
            continue;
        }
        // A line that doesn't fit is logged and skipped, and the others still count. The name
        // check matters beyond spelling: the name becomes part of file paths, so nothing outside
        // the fixed set may get through.
        if (fields.size() != 2 || !kDownloadable.contains(fields[0])) {
            serviceLog(layout, QStringLiteral("lists: sources line \"%1\" not understood")
                                   .arg(printable(line.trimmed(), 120)));
            continue;
        }
        sources.append({fields[0], fields[1]});
    }
    return sources;
}

// What the last good download said about itself, kept beside the list so the
// next request can be conditional.
struct Record {
    QByteArray etag;
    QByteArray modified;
    QByteArray sha256; // of the list file as swapped in
};

// A missing file gives an empty record, which leads to an unconditional request. Lines are cut at
// their first "=", so an etag that holds "=" itself stays whole, and keys not named here, such as
// "names", are passed over.
Record readRecord(const QString& path) {
    Record r;
    for (const QByteArray& line : readOwn(path).value_or("").split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) {
            continue;
        }
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "etag") {
            r.etag = value;
        } else if (key == "last-modified") {
            r.modified = value;
        } else if (key == "sha256") {
            r.sha256 = value;
        }
    }
    return r;
}

// A header value that is safe to send back: printable ASCII only.
QByteArray headerValue(const QByteArray& value) {
    // An unfit value becomes an empty one, which callers treat as no validator. A line break let
    // through here could add a header to the request or a line to the record.
    if (value.isEmpty() || value.size() > 200) {
        return {};
    }
    for (const char c : value) {
        // Bytes above 0x7f are refused whether char is signed or not: they are either negative and
        // below 0x20, or above 0x7e.
        if (c < 0x20 || c > 0x7e) {
            return {};
        }
    }
    return value;
}

// The validators of the final answer in a header dump (redirects add blocks).
void readValidators(const QByteArray& headers, QByteArray* etag, QByteArray* modified) {
    for (QByteArray line : headers.split('\n')) {
        line = line.trimmed();
        // Each answer in the dump opens with its status line. Clearing there keeps the ETag of a
        // redirect from being recorded for the list it led to.
        if (line.startsWith("HTTP/")) {
            etag->clear();
            modified->clear();
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        // Header names are compared in lower case because servers differ in how they write them.
        // The cut is at the first colon, so the colons in a time of day stay in the value.
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "etag") {
            *etag = headerValue(line.mid(colon + 1).trimmed());
        } else if (name == "last-modified") {
            *modified = headerValue(line.mid(colon + 1).trimmed());
        }
    }
}

// Lines that could hold a name: not blank, not a comment.
std::size_t entryLines(std::string_view text) {
    // Either a carriage return or a line feed ends a line. "\r\n" therefore yields an extra empty
    // line, which isn't counted.
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] != '#') {
            ++lines;
        }
        at = end + 1;
    }
    return lines;
}

// What the refresher needs to know of a list file, read a piece at a time.
struct ListSummary {
    bool readable = false;
    bool hasNul = false;
    std::size_t names = 0;      // lines that name a site
    std::size_t entryLines = 0; // lines that are neither blank nor comments
    QString blockedHost;        // a name of `own` the list would block
    QByteArray sha256;
};

// One pass over the file gathers the hash, the counts and the first of `own` that the list would
// block. The counts add up only if forEachListPiece hands over whole lines: a line cut in two
// would be counted twice.
ListSummary summarize(const QString& path, const QStringList& own = {}) {
    ListSummary summary;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<std::string> hosts;
    for (const QString& host : own) {
        hosts.push_back(host.toStdString());
    }
    summary.readable = forEachListPiece(path, [&](std::string_view piece) {
        hash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        summary.hasNul = summary.hasNul || piece.find('\0') != std::string_view::npos;
        summary.entryLines += entryLines(piece);
        forEachName(piece, [&](std::string_view name) {
            ++summary.names;
            // The search ends at the first blocked host, since one is enough to refuse the list,
            // but names go on being counted. `hosts` has the order of `own`, so the same index
            // gives the name for the message.
            for (std::size_t i = 0; i < hosts.size() && summary.blockedHost.isEmpty(); ++i) {
                if (blocksHost(name, hosts[i])) {
                    summary.blockedHost = own[qsizetype(i)];
                }
            }
        });
    });
    summary.sha256 = hash.result().toHex();
    return summary;
}

// Thrown when a list is refused. The loops over the sources catch it as std::exception, so one bad
// list doesn't end the round.
class Failed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Being noreturn, it can end a switch case without a break, as refreshOne does.
[[noreturn]] void refuse(const QString& why) {
    throw Failed(why.toStdString());
}

QString curlError(int code, const Settings& s) {
    // These are curl's exit codes. 22 comes from --fail, 63 from --max-filesize and 28 from the
    // time limits; refreshOne also passes 28 itself when curl had to be stopped from outside.
    switch (code) {
    case 6:
    case 7:
        return QStringLiteral("the server couldn't be reached");
    case 18:
        return QStringLiteral("the download was cut short");
    case 22:
        return QStringLiteral("the server refused the request");
    case 28:
        return QStringLiteral("no complete answer within %1 seconds").arg(s.timeoutSeconds);
    case 35:
    case 60:
        return QStringLiteral("the secure connection failed");
    case 63:
        return QStringLiteral("the list is larger than %1 bytes").arg(s.maxBytes);
    default:
        return QStringLiteral("the download failed (curl %1)").arg(code);
    }
}

// `unchanged` means the server answered 304 and the files were left alone. Failure has no value
// here, since it is thrown.
enum class Outcome { updated, unchanged };

// Where a refresh works: the folder its downloads, the lists they made and
// their records go to, the folder of the lists in force (the same folder
// when root refreshes them itself), and where it says what it did.
struct Place {
    QString dir;
    QString currentDir;
    std::function<void(const QString&)> log;

    // For "ads" the paths are dir/ads.txt, dir/.ads.source and currentDir/ads.txt.
    // takeFetchedLists builds the same names by hand, so a change here has to be made there too.
    QString list(const QString& name) const { return dir + QLatin1Char('/') + name + ".txt"; }
    QString record(const QString& name) const {
        return dir + QStringLiteral("/.") + name + QStringLiteral(".source");
    }
    QString current(const QString& name) const {
        return currentDir + QLatin1Char('/') + name + QStringLiteral(".txt");
    }
};

// The hosts a list may never block: where it comes from, and the backend.
// Such a list could never be replaced again, or would silence every alert.
QStringList ownHostsFor(const Layout& layout, const Source& source) {
    QStringList own{serviceHostOf(source.url)};
    if (const auto backend = readBackend(layout)) {
        own.append(serviceHostOf(backend->url));
    }
    // An address from which no host could be taken leaves an empty string, which is dropped so
    // that it isn't compared with the list's names.
    own.removeAll(QString());
    return own;
}

// Whether the file at `path` reads as a list to put in the place of the one
// `current` describes; otherwise refuses with the reason. Read in pieces, so
// a list of millions of names costs little memory.
ListSummary checkList(const QString& path, const ListSummary& current, const QStringList& own) {
    // The summary, hash included, goes back to the caller, so an accepted list needn't be read
    // again for its record. The kind of file is judged before the counts, so a web page is
    // reported as no list and not as a short one.
    const ListSummary download = summarize(path, own);
    if (!download.readable) {
        refuse(QStringLiteral("the download couldn't be read"));
    }
    if (QFileInfo(path).size() == 0) {
        refuse(QStringLiteral("the download is empty"));
    }
    if (download.hasNul) {
        refuse(QStringLiteral("the download is not a list"));
    }
    // At least half of the entry lines must yield a name: with 1000 entry lines, 499 names are
    // refused and 500 pass.
    const std::size_t names = download.names;
    // A hosts or name-per-line list names a site on almost every line; a web
    // page or some other file read as a list names few.
    if (names * 2 < download.entryLines) {
        refuse(QStringLiteral("the download is not a list"));
    }
    if (names < kMinNames) {
        refuse(QStringLiteral("the list names only %1 sites").arg(names));
    }
    if (!download.blockedHost.isEmpty()) {
        refuse(QStringLiteral("the list would block %1, which the service itself needs")
                   .arg(download.blockedHost));
    }
    // With 10000 names in the last list, 5000 still pass and 4999 are refused. If there was no
    // list before, the count is 0 and this check lets the first download through.
    const std::size_t lastNames = current.names;
    if (double(names) < double(lastNames) * kMinShareOfLast) {
        refuse(QStringLiteral("the list shrank from %1 to %2 sites").arg(lastNames).arg(names));
    }
    return download;
}

// readRecord reads this back line by line, so the values must hold no line break; both callers
// pass validators that went through headerValue. The count of names is written but not read back.
QByteArray recordText(const QByteArray& etag, const QByteArray& modified, const ListSummary& list) {
    return "etag=" + etag + "\nlast-modified=" + modified + "\nsha256=" + list.sha256 +
           "\nnames=" + QByteArray::number(qulonglong(list.names)) + '\n';
}

Outcome refreshOne(const Layout& layout, const Place& place, const Source& source,
                   const Settings& s) {
    // Checked before anything is touched. From here until the rename further down, every failure
    // leaves the list in place as it was.
    if (!addressAllowed(source.url, s)) {
        refuse(QStringLiteral("the address is not an https address"));
    }
    const QString listPath = place.list(source.list);
    const QString recordPath = place.record(source.list);
    const QString downloadPath =
        place.dir + QStringLiteral("/.") + source.list + QStringLiteral(".download");
    const QString headersPath = downloadPath + QStringLiteral(".headers");
    // Removes both working files however the function ends, by return or by exception. After a
    // successful rename the download has left its old path, so there is nothing there to remove.
    struct Cleanup {
        QString a, b;
        ~Cleanup() {
            QFile::remove(a);
            QFile::remove(b);
        }
    } cleanup{downloadPath, headersPath};

    // The summary is of the list in force, but the record comes from the folder worked in. For the
    // network unit these differ: until its last download has been taken in, the hashes don't match
    // and the next request asks for the whole list.
    const ListSummary current = summarize(place.current(source.list));
    const Record record = readRecord(recordPath);
    // --fail turns an HTTP error into an exit code instead of a saved error page, and --write-out
    // leaves the status of the final answer as the output read below. Redirects may go to https
    // only, even when the source itself is plain http on this machine. Connecting gets at most 30
    // seconds: a limit of 300 gives 30, a limit of 10 gives 10.
    QStringList args{QStringLiteral("--silent"),
                     QStringLiteral("--show-error"),
                     QStringLiteral("--fail"),
                     QStringLiteral("--location"),
                     QStringLiteral("--max-redirs"),
                     QStringLiteral("5"),
                     QStringLiteral("--proto-redir"),
                     QStringLiteral("=https"),
                     QStringLiteral("--max-time"),
                     QString::number(s.timeoutSeconds),
                     QStringLiteral("--connect-timeout"),
                     QString::number(std::min(s.timeoutSeconds, 30)),
                     QStringLiteral("--max-filesize"),
                     QString::number(s.maxBytes),
                     QStringLiteral("--output"),
                     downloadPath,
                     QStringLiteral("--dump-header"),
                     headersPath,
                     QStringLiteral("--write-out"),
                     QStringLiteral("%{http_code}")};
    args << QStringLiteral("--proto")
         << (s.loopbackHttp ? QStringLiteral("=https,http") : QStringLiteral("=https"));
    // Only a list that is still the one last swapped in may be kept on a
    // "not modified": an upgrade puts the shipped lists back.
    if (!record.sha256.isEmpty() && record.sha256 == current.sha256) {
        // The record comes from disk, so its values are checked again before they become part of a
        // header.
        if (const QByteArray etag = headerValue(record.etag); !etag.isEmpty()) {
            args << QStringLiteral("--header")
                 << QStringLiteral("If-None-Match: ") + QString::fromLatin1(etag);
        }
        if (const QByteArray modified = headerValue(record.modified); !modified.isEmpty()) {
            args << QStringLiteral("--header")
                 << QStringLiteral("If-Modified-Since: ") + QString::fromLatin1(modified);
        }
    }
    // The source's name as the DNS servers the service keeps give it: the
    // hosts file and the filter could send it anywhere.
    if (const QString entry = curlResolveEntry(layout, source.url); !entry.isEmpty()) {
        args << QStringLiteral("--resolve") << entry;
    }
    // "--" ends the options, so the address can't be read as one.
    args << QStringLiteral("--") << source.url;

    // Removes what an interrupted run may have left, so that a file found afterwards can only come
    // from this download.
    QFile::remove(downloadPath);
    // curl ends itself at --max-time; the limit only guards against it
    // hanging.
    const process::Finished curl = runCurl(args, std::chrono::seconds(s.timeoutSeconds + 30));
    // The cases that refuse need no break because refuse doesn't return. Running into the outer
    // limit is reported with the same words as curl's own timeout.
    switch (curl.end) {
    case process::Finished::End::cantStart:
        refuse(QStringLiteral("curl couldn't be started"));
    case process::Finished::End::timedOut:
        refuse(curlError(28, s));
    case process::Finished::End::signalled:
        refuse(QStringLiteral("curl stopped abnormally"));
    case process::Finished::End::exited:
        break;
    }
    if (curl.status != 0) {
        refuse(curlError(curl.status, s));
    }
    // An output that isn't a number becomes 0 and is refused below as an answer other than 200.
    const int status = QByteArray::fromStdString(curl.output).trimmed().toInt();
    if (status == 304) {
        return Outcome::unchanged;
    }
    if (status != 200) {
        refuse(QStringLiteral("the server answered %1").arg(status));
    }

    // A server needn't announce the size beforehand, so the file on disk is measured as well.
    if (QFileInfo(downloadPath).size() > s.maxBytes) {
        refuse(QStringLiteral("the list is larger than %1 bytes").arg(s.maxBytes));
    }
    const ListSummary download = checkList(downloadPath, current, ownHostsFor(layout, source));
    const std::size_t names = download.names;

    // Taken from the same answer as the list, so that they describe exactly this version in the
    // next request.
    QByteArray etag;
    QByteArray modified;
    readValidators(readOwn(headersPath).value_or(""), &etag, &modified);
    // The mode is set before the rename, so the list doesn't appear under its final name with the
    // wrong one. Both paths are in one folder, which lets the rename replace the file in one step:
    // a reader finds the old list or the new one, not a part.
    if (::chmod(QFile::encodeName(downloadPath).constData(), 0644) != 0 ||
        ::rename(QFile::encodeName(downloadPath).constData(),
                 QFile::encodeName(listPath).constData()) != 0) {
        refuse(QStringLiteral("the list couldn't be put in place: %1")
                   .arg(QString::fromLocal8Bit(strerror(errno))));
    }
    // Written after the list. If the run ends between the two, the old record's hash doesn't match
    // the new list, which costs a full download next time; the other way round, the record would
    // vouch for a list that isn't there.
    writeAtomic(recordPath, recordText(etag, modified, download));
    place.log(QStringLiteral("lists: %1 updated, %2 sites").arg(source.list).arg(names));
    return Outcome::updated;
}

// One refresh at a time; a second one finds the first at work and leaves.
class RefreshLock {
public:
    explicit RefreshLock(const QString& path) {
        // The lock belongs to the open descriptor, so it also goes when the process dies, and the
        // file may stay behind. O_CLOEXEC keeps programs started meanwhile, such as curl, from
        // holding the lock open. A file that can't be opened counts as a lock not held.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~RefreshLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

// A missing file or one without a number means due, so the first run downloads at once.
bool refreshDue(const QString& duePath) {
    bool ok = false;
    const qint64 due = readOwn(duePath).value_or("").trimmed().toLongLong(&ok);
    return !ok || now().toSecsSinceEpoch() >= due;
}

// Stores the moment itself, in seconds since the epoch: written at 1000000, it is 1086400 after a
// success and 1003600 after a failure.
void scheduleNextRefresh(const QString& duePath, bool succeeded) {
    writeAtomic(duePath, QByteArray::number(now().toSecsSinceEpoch() +
                                            (succeeded ? kDayAfterSuccess : kRetryAfterFailure)) +
                             '\n');
}

// The refresh done in one process: download, check, swap in and merge. Not installed, not yet due,
// or another refresh at work are quiet endings with status 0 that leave the due time alone.
int listsRefresh(const Layout& layout, const QStringList& args) {
    const bool ifDue = args == QStringList{QStringLiteral("--if-due")};
    if (!args.isEmpty() && !ifDue) {
        throw Failure(QStringLiteral("usage: lists-refresh [--if-due]"), 2);
    }
    if (!isInstalled(layout)) {
        return 0;
    }
    const QString duePath = layout.file(statefile::kRefreshDue);
    if (ifDue && !refreshDue(duePath)) {
        return 0;
    }
    RefreshLock lock(layout.file(statefile::kRefreshLock));
    if (!lock.held()) {
        return 0;
    }
    const Settings s = settings();
    const QString listsDir = layout.file(statefile::kListsFolder);
    // Both folders are the same here, so the list compared against is the one to be replaced.
    const Place place{listsDir, listsDir, [&](const QString& line) { serviceLog(layout, line); }};
    QStringList failed;
    bool updated = false;
    for (const Source& source : readSources(layout)) {
        try {
            if (refreshOne(layout, place, source, s) == Outcome::updated) {
                updated = true;
                if (source.list == QLatin1String("ads")) {
                    // The StateLock is held just for this copy, not during the downloads, which
                    // can take minutes. The ads list in use is replaced by commit, so an exception
                    // while copying doesn't reach that step.
                    StateLock state(layout.stateDir);
                    ReplacedFile ads(layout.file(statefile::kAdList));
                    forEachListPiece(layout.file(statefile::kShippedAdList),
                                     [&](std::string_view piece) { ads.write(piece); });
                    ads.commit();
                }
            }
        } catch (const std::exception& error) {
            // The reason is kept for the final message and the loop moves on to the next source.
            const QString why = QString::fromStdString(error.what());
            serviceLog(layout, QStringLiteral("lists: %1 not updated from %2: %3; the last good "
                                              "list stays")
                                   .arg(source.list, printable(source.url, 200), why));
            failed.append(source.list + QStringLiteral(" (") + why + QLatin1Char(')'));
        }
    }
    // One merge serves all sources, and it runs even if some of them failed. It takes the
    // StateLock anew; the one for the ads copy is gone by now.
    if (updated) {
        StateLock state(layout.stateDir);
        mergeLists(layout, true);
    }
    // The next time is set before the failure is thrown. Otherwise a failed round would stay due
    // and be repeated at the next call instead of after an hour.
    scheduleNextRefresh(duePath, failed.isEmpty());
    if (!failed.isEmpty()) {
        throw Failure(
            QStringLiteral("Lists not updated: %1.").arg(failed.join(QStringLiteral("; "))));
    }
    return 0;
}

namespace {

// One round of the network unit: each list due is downloaded and checked
// into its own folder. Returns the lists that failed.
QStringList fetchRound(const Layout& layout, const QString& into, const Settings& s) {
    // Downloads go to `into`, while the lists in force serve for comparison only. Messages go to
    // stderr instead of the service log.
    const Place place{into, layout.file(statefile::kListsFolder), [](const QString& line) {
                          std::fprintf(stderr, "%s\n", printable(line, 400).toUtf8().constData());
                      }};
    QStringList failed;
    for (const Source& source : readSources(layout)) {
        try {
            refreshOne(layout, place, source, s);
        } catch (const std::exception& error) {
            place.log(QStringLiteral("lists: %1 not updated from %2: %3")
                          .arg(source.list, printable(source.url, 200),
                               QString::fromStdString(error.what())));
            failed.append(source.list);
        }
    }
    return failed;
}

// A list the network unit left, copied as data into root's own file `to`:
// a regular file, not a link, no larger than the cap, read in pieces.
bool copyFetched(const QString& path, const QString& to, qint64 cap) {
    // O_NOFOLLOW refuses a link in the file's place and O_NONBLOCK keeps a pipe from hanging the
    // open. The checks below use the open descriptor, so they concern the same file that is then
    // read.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    QFile file;
    struct stat st {};
    // The order matters for who closes the descriptor: QFile takes it over only if its open
    // succeeds, which is the last condition, so in this branch it is still ours to close.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QFile out(to);
    // Any leftover is removed and NewOnly insists on creating the file, so nothing is written
    // through something already at that path.
    out.remove();
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    QByteArray piece;
    qint64 total = 0;
    while (!(piece = file.read(4 << 20)).isEmpty()) {
        // Counted again although the size was checked, because the file may grow while it is read.
        // A read error ends the loop just as the end of the file does; takeFetchedLists compares
        // the copy's hash with the record afterwards.
        total += piece.size();
        if (total > cap || out.write(piece) != piece.size()) {
            return false;
        }
    }
    return out.flush();
}

} // namespace

QString fetchedListsDir(const Layout& layout) {
    // /var/lib/private is where systemd keeps the state folders of services with a dynamic user.
    return layout.root + QStringLiteral("/var/lib/private/steward-network");
}

void removeNetworkUnit(const Layout& layout, const QString& unitsDir) {
    removeFile(unitsDir + QLatin1Char('/') + kNetworkUnitName);
    const QString folder = fetchedListsDir(layout);
    struct stat st {};
    // lstat doesn't follow a link, so the recursive removal starts only at a real folder and not
    // at whatever a link points to.
    if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        QDir(folder).removeRecursively();
    }
    removeFile(layout.root + QStringLiteral("/var/lib/steward-network"));
}

int listsFetch(const Layout& layout, const QStringList& args) {
    // lists-fetch --into DIR [--every SECONDS]
    qint64 every = 0;
    QString into;
    // Arguments are read in pairs. A lone one at the end is skipped here and caught below by the
    // odd count; an unknown option beside --into leaves `every` at 0 and is refused there too.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--into")) {
            into = args[i + 1];
        } else if (args[i] == QLatin1String("--every")) {
            every = args[i + 1].toLongLong();
        }
    }
    if (into.isEmpty() || args.size() % 2 != 0 || (args.size() == 4 && every <= 0)) {
        throw Failure(QStringLiteral("usage: lists-fetch --into DIR [--every SECONDS]"), 2);
    }
    for (;;) {
        // Without --every there is one round, and its result is the exit status. With it the loop
        // keeps going whatever fails; the seconds set how often the due time is looked at, not how
        // often lists are downloaded. With 600 it looks about every ten minutes but downloads once
        // a day while all goes well.
        const QStringList failed = fetchListsIfDue(layout, into);
        if (every <= 0) {
            return failed.isEmpty() ? 0 : 1;
        }
        ::sleep(unsigned(every));
    }
}

QStringList fetchListsIfDue(const Layout& layout, const QString& into) {
    // The due time lies in the download folder, apart from the one listsRefresh keeps. A round
    // that isn't due returns no failures, the same as a good one.
    const QString duePath = into + QStringLiteral("/.refresh-due");
    QStringList failed;
    if (isInstalled(layout) && refreshDue(duePath)) {
        failed = fetchRound(layout, into, settings());
        scheduleNextRefresh(duePath, failed.isEmpty());
    }
    return failed;
}

// Takes over what the network unit downloaded, relying on none of its checks: size, content and
// hash are examined again on a copy. It takes no StateLock itself, so holding one is left to the
// caller. Returns true if at least one list was replaced.
bool takeFetchedLists(const Layout& layout) {
    const QString from = fetchedListsDir(layout);
    struct stat folder {};
    if (::lstat(QFile::encodeName(from).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return false;
    }
    const Settings s = settings();
    bool updated = false;
    for (const Source& source : readSources(layout)) {
        const QString name = source.list;
        const Record fetched = readRecord(from + QStringLiteral("/.") + name + ".source");
        const QString recordPath =
            layout.listsFile(QStringLiteral(".") + name + QStringLiteral(".source"));
        const QString refusedPath =
            layout.listsFile(QStringLiteral(".") + name + QStringLiteral(".refused"));
        // Skipped are a list with no finished record, one already taken in, and one refused before
        // with the same hash. A bad download is thus examined and logged once, and gets another
        // look when its hash changes.
        if (fetched.sha256.isEmpty() || fetched.sha256 == readRecord(recordPath).sha256 ||
            readOwn(refusedPath).value_or("").trimmed() == fetched.sha256) {
            continue;
        }
        // Copied first, then checked: the copy is root's own and can't
        // change under the checks.
        const QString copyPath =
            layout.listsFile(QStringLiteral(".") + name + QStringLiteral(".taking"));
        // Made anew for each source, so the copy is removed on every way out of this round of the
        // loop, `continue` included.
        struct Cleanup {
            QString path;
            ~Cleanup() { QFile::remove(path); }
        } cleanup{copyPath};
        if (!copyFetched(from + QLatin1Char('/') + name + ".txt", copyPath, s.maxBytes)) {
            continue; // still being written, or gone: the next round looks again
        }
        const QString listPath = layout.listsFile(name + QStringLiteral(".txt"));
        try {
            const ListSummary list =
                checkList(copyPath, summarize(listPath), ownHostsFor(layout, source));
            // The downloader puts the list in place before its record, so for a moment the two
            // don't match. That isn't a refusal, so no mark is left.
            if (list.sha256 != fetched.sha256) {
                continue; // changed since its record was written: looked at again next round
            }
            if (::chmod(QFile::encodeName(copyPath).constData(), 0644) != 0 ||
                ::rename(QFile::encodeName(copyPath).constData(),
                         QFile::encodeName(listPath).constData()) != 0) {
                refuse(QStringLiteral("the list couldn't be put in place: %1")
                           .arg(QString::fromLocal8Bit(strerror(errno))));
            }
            // The validators come from the other folder and go through headerValue first; the hash
            // is the one computed from the copy. Next time it is what shows that this list is
            // already in.
            writeAtomic(recordPath,
                        recordText(headerValue(fetched.etag), headerValue(fetched.modified), list));
            if (name == QLatin1String("ads")) {
                ReplacedFile ads(layout.file(statefile::kAdList));
                forEachListPiece(listPath, [&](std::string_view piece) { ads.write(piece); });
                ads.commit();
            }
            serviceLog(layout,
                       QStringLiteral("lists: %1 taken in, %2 sites").arg(name).arg(list.names));
            updated = true;
        } catch (const std::exception& error) {
            // Remembers the refused hash, not just the fact, so a later and different download
            // isn't held back by it.
            writeAtomic(refusedPath, fetched.sha256 + '\n', 0600);
            serviceLog(layout, QStringLiteral("lists: %1 not taken in: %2")
                                   .arg(name, QString::fromStdString(error.what())));
        }
    }
    // Merged once, after the last source, and not at all when nothing was replaced.
    if (updated) {
        mergeLists(layout, true);
    }
    return updated;
}

} // namespace steward::engine
