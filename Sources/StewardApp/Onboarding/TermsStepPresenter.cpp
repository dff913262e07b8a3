/*
 * Backs the terms page: the rows saying what protection changes, the agreement box and the stored
 * record of the agreed version. The box starts ticked when the stored version matches the current
 * one. Ticking changes only memory; the settings are written by agree(), which the page calls to
 * move on. The two page links are built from a base address fixed at compile time.
 */
#include "Onboarding/TermsStepPresenter.h"
#include "Support/AssignIfChanged.h"

#include <QSettings>
#include <QUrl>

#ifndef STEWARD_WEB_BASE
#define STEWARD_WEB_BASE "https://steward.orvalen.app"
#endif

namespace steward {

namespace {

// What protection changes on this machine, in display order.
QList<TermsChangeRow> changeRows() {
    static const std::pair<const char*, const char*> rows[] = {
        {"globe", "Blocks websites for the whole computer, in every browser."},
        {"lock.shield",
         "Installs a local security certificate, so blocked secure sites show Steward's page."},
        {"safari", "Sets browser policies: switches off private DNS, which gets around blocking."},
        {"app.badge", "Stops blocked apps from opening."},
        {"arrow.triangle.2.circlepath",
         "Runs background services that keep protection on and restore it if it's tampered "
         "with."},
        {"antenna.radiowaves.left.and.right",
         "Downloads Steward's blocklists and checks in about once an hour, so your steward knows "
         "it's running."},
        {"person.badge.shield.checkmark",
         "Applies choices your steward makes, such as the waiting period and whether to block AI "
         "agents."},
    };
    QList<TermsChangeRow> changes;
    for (const auto& [symbol, sentence] : rows) {
        changes.append({QString::fromUtf8(symbol), QString::fromUtf8(sentence)});
    }
    return changes;
}

} // namespace

TermsStepPresenter::TermsStepPresenter(QObject* parent) : TermsStepPresenter(nullptr, parent) {}

TermsStepPresenter::TermsStepPresenter(QSettings* settings, QObject* parent)
    : QObject(parent), settings_(settings), agreed_(settings ? accepted(*settings) : accepted()),
      changes_(new RecordListModel(TermsChangeRow::staticMetaObject, this)) {
    // The symbol is each row's key, so every row in the table needs its own.
    changes_->setRecords(changeRows(), [](const TermsChangeRow& row) { return row.symbol; });
}

bool TermsStepPresenter::accepted(const QSettings& settings) {
    // A missing key reads as empty text and so does not match. Changing kVersion therefore makes
    // every earlier agreement count as not given.
    return settings.value(kVersionKey).toString() == kVersion;
}

bool TermsStepPresenter::accepted() {
    const QSettings settings;
    return accepted(settings);
}

void TermsStepPresenter::setAgreed(bool agreed) {
    emitIfChanged(this, agreed_, agreed, &TermsStepPresenter::agreedChanged);
}

bool TermsStepPresenter::agree() {
    if (!agreed_) {
        return false;
    }
    // The caller keeps ownership of settings_, which must outlive the presenter because it is used
    // again here, long after construction.
    if (settings_) {
        settings_->setValue(kVersionKey, kVersion);
    } else {
        QSettings().setValue(kVersionKey, kVersion);
    }
    return true;
}

QString TermsStepPresenter::pageUrl(const QString& base, const QString& path) {
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return QString();
    }
    return url.toString();
}

QString TermsStepPresenter::termsUrl() {
    return pageUrl(QStringLiteral(STEWARD_WEB_BASE), QStringLiteral("/terms"));
}

QString TermsStepPresenter::privacyUrl() {
    return pageUrl(QStringLiteral(STEWARD_WEB_BASE), QStringLiteral("/privacy"));
}

} // namespace steward
