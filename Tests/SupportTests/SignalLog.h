#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace steward::test {

// Every signal an object declares beyond QObject's own, found through its
// meta-object (so a signal added later is heard without naming it), each
// with its own spy. `take()` says which were sent since it was last asked.
class SignalLog {
public:
    explicit SignalLog(QObject* object) {
        const QMetaObject* type = object->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < type->methodCount(); ++i) {
            const QMetaMethod method = type->method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                spies_.emplace_back(method.name().toStdString(),
                                    std::make_unique<QSignalSpy>(object, method));
            }
        }
    }

    // The names of the signals sent since the last call, sorted, each as
    // often as it was sent; and forgets them.
    std::vector<std::string> take() {
        std::vector<std::string> sent;
        for (auto& [name, spy] : spies_) {
            for (qsizetype n = spy->count(); n > 0; --n) {
                sent.push_back(name);
            }
            spy->clear();
        }
        std::sort(sent.begin(), sent.end());
        return sent;
    }

    // The names of all the signals heard, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : spies_) {
            all.push_back(entry.first);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

} // namespace steward::test
