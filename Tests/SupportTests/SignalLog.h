#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace steward::test {

// A spy on every signal an object declares beyond QObject's own, found
// through its meta-object, so a signal added later is watched too.
class SignalLog {
public:
    explicit SignalLog(QObject* object) {
        const QMetaObject* meta = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                spies_.emplace_back(QString::fromLatin1(method.name()),
                                    std::make_unique<QSignalSpy>(object, method));
            }
        }
    }

    // The signals sent since the last call, one name per emission, sorted;
    // the log starts empty again.
    QStringList take() {
        QStringList sent;
        for (auto& [name, spy] : spies_) {
            for (qsizetype i = 0; i < spy->count(); ++i) {
                sent.append(name);
            }
            spy->clear();
        }
        sent.sort();
        return sent;
    }

    // Names in the order take() gives them.
    static QStringList sorted(QStringList names) {
        names.sort();
        return names;
    }

    // The names of the signals watched.
    QStringList watched() const {
        QStringList names;
        for (const auto& [name, spy] : spies_) {
            names.append(name);
        }
        return names;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies_;
};

} // namespace steward::test
