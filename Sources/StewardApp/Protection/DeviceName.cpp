/*
 * Builds the label a computer is shown under from an owner's first name and a model name. The
 * model is read from a product name file on a pool thread and kept in the settings, where later
 * label calls find it before they try the file or the host name. The friendly overloads fill in
 * default sources and end in the one that joins the two parts, while the thisComputer overloads
 * choose the owner or a label that is already registered.
 */
#include "Protection/DeviceName.h"

#include "Protection/Paths.h"
#include "Protection/StateFolder.h"

#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <memory>

namespace steward {
namespace {

// Judges a whole grapheme by its first code point, so a letter followed by combining marks is kept
// with its marks. Digits, emoji and punctuation other than the listed marks are dropped.
bool keptCluster(const QString& cluster) {
    if (cluster == QLatin1String("'") || cluster == QStringLiteral("\u2019") ||
        cluster == QLatin1String("-")) {
        return true;
    }
    const char32_t first = cluster.toUcs4().value(0);
    return QChar::isLetter(first);
}

} // namespace

void DeviceName::refresh() {
    refresh(Paths::kProductNameFile, QString());
}

void DeviceName::refresh(const QString& productNameFile, const QString& settingsFile) {
    QThreadPool::globalInstance()->start([productNameFile, settingsFile] {
        // The settings object is created inside the task, so it is used on the pool thread alone.
        // An empty settingsFile selects the application's default settings.
        std::unique_ptr<QSettings> settings =
            settingsFile.isEmpty()
                ? std::make_unique<QSettings>()
                : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
        storeModelName(productNameFile, *settings);
        // Writes the value out before the task ends and its settings object goes away.
        settings->sync();
    });
}

std::optional<QString> DeviceName::readModelName(const QString& productNameFile) {
    std::optional<QString> text = state::readTrimmed(productNameFile);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

void DeviceName::storeModelName(const QString& productNameFile, QSettings& settings) {
    if (const auto model = readModelName(productNameFile)) {
        settings.setValue(kModelKey, *model);
    }
}

QString DeviceName::firstName(const std::optional<QString>& name) {
    const QString text = name.value_or(QString());
    // The first run of characters that are not white space.
    qsizetype begin = 0;
    while (begin < text.size() && text[begin].isSpace()) {
        ++begin;
    }
    qsizetype end = begin;
    while (end < text.size() && !text[end].isSpace()) {
        ++end;
    }
    const QString word = text.mid(begin, end - begin);

    QString kept;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    // toNextBoundary gives -1 after the last boundary, and an empty word yields no cluster, so
    // both end the loop. For "  Ana2 Silva" the word is "Ana2", the digit is dropped and "Ana" is
    // returned.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const QString cluster = word.mid(start, next - start);
        if (keptCluster(cluster)) {
            kept += cluster;
        }
        start = next;
    }
    return kept;
}

QString DeviceName::model(const QSettings& settings, const QString& productNameFile,
                          const QString& hostName) {
    if (settings.contains(kModelKey)) {
        return settings.value(kModelKey).toString();
    }
    if (const auto product = readModelName(productNameFile)) {
        return *product;
    }
    const QString host = hostName.trimmed();
    return host.isEmpty() ? QStringLiteral("Computer") : host;
}

QString DeviceName::friendly(const std::optional<QString>& name, const QSettings& settings,
                             const QString& productNameFile, const QString& hostName) {
    const QString first = firstName(name);
    const QString modelName = model(settings, productNameFile, hostName);
    // A name with no usable letter or mark, such as "123", leaves first empty, and the label is
    // then the model alone.
    return first.isEmpty() ? modelName : first + QStringLiteral("'s ") + modelName;
}

QString DeviceName::friendly(const std::optional<QString>& name, const QSettings& settings) {
    return friendly(name, settings, Paths::kProductNameFile, QSysInfo::machineHostName());
}

QString DeviceName::friendly(const std::optional<QString>& name) {
    const QSettings settings;
    return friendly(name, settings);
}

QString DeviceName::thisComputer(const QSettings& settings) {
    // Without a stored owner this stays empty, which makes the label the model alone.
    std::optional<QString> owner;
    if (settings.contains(kOwnerKey)) {
        owner = settings.value(kOwnerKey).toString();
    }
    return friendly(owner, settings);
}

QString DeviceName::thisComputer() {
    const QSettings settings;
    return thisComputer(settings);
}

QString DeviceName::thisComputer(const RelayState& relay, const QSettings& settings) {
    // Trimming is just for the test: a label of blanks counts as none, but a real one is returned
    // exactly as it was registered.
    if (relay.deviceLabel && !relay.deviceLabel->trimmed().isEmpty()) {
        return *relay.deviceLabel;
    }
    return thisComputer(settings);
}

} // namespace steward
