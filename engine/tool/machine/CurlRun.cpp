/*
 * Turns a CurlRun's options into a child process and runs curl under a time limit, reporting a
 * missing curl in the returned status, not by throwing.
 */
#include "machine/CurlRun.h"

#include "machine/SystemPrograms.h"

#include <QFile>

#include <cerrno>

namespace steward::engine {

process::Finished runCurl(const QStringList& arguments, std::chrono::milliseconds limit,
                          const CurlRun& how) {
    const QString curl = programs::find(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        process::Finished missing;
        missing.status = ENOENT;
        return missing;
    }
    process::Child child = programs::child(curl, arguments);
    if (how.input) {
        child.input = process::Child::Input::text;
        child.text = how.input->toStdString();
    }
    if (how.privateFiles) {
        // Masks the group and other bits: a file asked for as 0666 is made 0600.
        child.umask = 077;
    }
    return process::run(child, limit, how.started);
}

} // namespace steward::engine
