#pragma once

#include "Answerer.h"
#include "MarkedFile.h"
#include "Resolver.h"

#include <QHash>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <unordered_map>

// The files the enforcer has marked, by their identity: each with what finds
// it again, the app it belongs to and whether it is a script. A round of
// resolutions is planned against the marks held (what was marked before
// stays marked while its app is listed and the file exists; new files are
// marked through a checked path handle; the apps that mark something have
// one cap), then taken in: the marks no longer held come off.
namespace steward::apps {

// A line the enforcer says once while it holds: in service.log, and told to
// the circle when a person may have caused it.
struct Said {
    QString line;
    bool circle = false;
};

class MarkTable {
public:
    struct Mark {
        MarkedFile file; // finds the file again to take the mark off
        int app = -1;    // index into the round's apps
        bool script = false;
    };
    using Marks = std::unordered_map<FileKey, Mark, FileKeyHash>;

    // The marks a round of resolutions holds, before they are taken in.
    struct Round {
        Marks marks;
        QHash<QString, int> scripts; // a script's path to its app
        // The answerer's rules for these marks, the apps being `enforced`.
        Rules rules(const QList<Resolved>& enforced) const;
    };

    // Marks go on through `fanotify` (not owned).
    void attach(int fanotify) { fanotify_ = fanotify; }

    // The marks `enforced` needs, the marks held being those of `before`:
    // new files are marked now; what can't be marked is added to `failures`.
    Round plan(const QList<Resolved>& enforced, const QList<Resolved>& before,
               QList<Said>& failures);
    // Holds the round's marks; the marks it no longer holds come off.
    void take(Round round, QList<Said>& failures);

    // The app whose marked program the process runs, or -1.
    int appRunBy(pid_t pid) const;
    bool hasScripts() const { return !scripts_.isEmpty(); }
    // The app of the script at `path`, or -1.
    int appOfScript(const QString& path) const { return scripts_.value(path, -1); }

private:
    // Takes the marks of `gone` off, whatever has become of their files.
    void unmark(const Marks& gone, const Marks& held, QList<Said>& failures) const;

    int fanotify_ = -1;
    Marks marks_;
    QHash<QString, int> scripts_; // a script's path to its app
};

} // namespace steward::apps
