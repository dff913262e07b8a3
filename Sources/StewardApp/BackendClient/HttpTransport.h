#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace steward {

Q_DECLARE_LOGGING_CATEGORY(lcBackend)

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hasBody = false;
    std::chrono::milliseconds timeout{20000};

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

// What came back. A transport failure (no connection, refused, timed out,
// cancelled) has no status; a reply that is not HTTP has status 0.
struct HttpReply {
    bool transportFailed = false;
    int status = 0;
    QByteArray body;

    bool ok() const { return !transportFailed && status >= 200 && status <= 299; }
};

// The one way the backend client talks HTTP. `done` runs on the caller's
// thread once the reply is complete, and never when `context` is gone first.
class HttpTransport {
public:
    using Done = std::function<void(const HttpReply&)>;
    virtual ~HttpTransport() = default;
    virtual void send(const HttpRequest& request, QObject* context, Done done) = 0;
};

// Production transport: the app makes one and hands it to every store, so
// they all share one QNetworkAccessManager on the main thread.
class QtHttpTransport final : public HttpTransport {
public:
    QtHttpTransport();
    ~QtHttpTransport() override;
    void send(const HttpRequest& request, QObject* context, Done done) override;

private:
    QNetworkAccessManager* manager_;
};

} // namespace steward
