#include "BackendClient/HttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace steward {

Q_LOGGING_CATEGORY(lcBackend, "steward.backend")

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

QtHttpTransport::QtHttpTransport() : manager_(new QNetworkAccessManager) {
    // Nothing of the backend's is worth caching, and every request names
    // its own headers.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport() {
    delete manager_;
}

void QtHttpTransport::send(const HttpRequest& request, QObject* context, Done done) {
    QNetworkRequest req(request.url);
    req.setTransferTimeout(int(request.timeout.count()));
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }
    QNetworkReply* reply = request.hasBody
                               ? manager_->sendCustomRequest(req, request.method, request.body)
                               : manager_->sendCustomRequest(req, request.method);

    // Only the method and the path are logged: queries may hold ids, headers
    // and bodies hold tokens and passwords.
    const QString what =
        QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path();
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, what, context = QPointer<QObject>(context),
                      hadContext = context != nullptr, done = std::move(done)] {
                         HttpReply result;
                         const QVariant status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (status.isValid()) {
                             result.status = status.toInt();
                             result.body = reply->readAll();
                             qCDebug(lcBackend).noquote() << what << "->" << result.status;
                         } else {
                             // QNetworkReply flags 4xx and 5xx as errors too, so only a
                             // reply without any HTTP status counts as a transport failure.
                             result.transportFailed = true;
                             qCInfo(lcBackend).noquote() << what << "failed:" << reply->error();
                         }
                         reply->deleteLater();
                         if (hadContext && !context) {
                             return;
                         }
                         done(result);
                     });
}

} // namespace steward
