#pragma once

#include "EngineFixture.h"

#include <QDir>
#include <QList>

#include <algorithm>

// A presenter's engine over a sandbox root with the service's inbox folder
// in place, and the requests dropped into it.
class PresenterOverEngine : public EngineTest {
protected:
    PresenterOverEngine() { QDir().mkpath(paths().inboxDir()); }

    // The requests in the inbox, oldest name order aside: their contents, sorted.
    QList<QByteArray> inbox() const {
        QList<QByteArray> requests;
        const QDir dir(root().paths().inboxDir());
        for (const QString& name : dir.entryList(QDir::Files)) {
            requests.append(TestRoot::read(dir.filePath(name)));
        }
        std::sort(requests.begin(), requests.end());
        return requests;
    }
    void clearInbox() {
        QDir(root().paths().inboxDir()).removeRecursively();
        QDir().mkpath(root().paths().inboxDir());
    }
};
