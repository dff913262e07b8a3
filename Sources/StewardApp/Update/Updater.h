#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace steward {

// The app's self-updater as the window sees it: one published state, a check
// each time the main window's content is shown, and applying the release a
// state offers. The window only reads `state` and calls the two operations;
// how a release is found, verified and installed is the implementation's.
class Updater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes the one updater.")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString releaseVersion READ releaseVersion NOTIFY stateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)

public:
    enum class State {
        Idle,
        Checking,
        UpToDate,
        Available,
        Required,
        Downloading,
        Failed,
        Applying
    };
    Q_ENUM(State)

    // What the window shows of a release.
    struct Release {
        QString version;
        std::optional<QString> notes;
    };

    using QObject::QObject;

    State state() const { return state_; }
    // The release of Available and Required; nothing in other states.
    const std::optional<Release>& release() const { return release_; }
    // The text of Failed; empty in other states.
    QString failureText() const { return failure_; }
    // How much of the release Downloading has fetched, 0 to 1; 0 in other states.
    double progress() const { return progress_; }
    QString releaseVersion() const { return release_ ? release_->version : QString(); }
    QString releaseNotes() const {
        return release_ ? release_->notes.value_or(QString()) : QString();
    }

    // Starts one update check; returns at once.
    Q_INVOKABLE virtual void checkOnLaunch() = 0;
    // Downloads and installs the release the current state offers.
    Q_INVOKABLE virtual void apply() = 0;

signals:
    void stateChanged();

protected:
    void publish(State state, std::optional<Release> release = std::nullopt,
                 QString failure = QString());
    // Downloading, further along.
    void publishProgress(double fraction);

private:
    State state_ = State::Idle;
    std::optional<Release> release_;
    QString failure_;
    double progress_ = 0;
};

// The updater of a build that cannot update itself: it stays idle, so the
// window never offers an update.
class IdleUpdater final : public Updater {
    Q_OBJECT
public:
    using Updater::Updater;
    void checkOnLaunch() override {}
    void apply() override {}
};

// An updater whose state is set by hand: for tests and the stills. It counts
// the checks and applies it is asked for and does nothing else.
class ScriptedUpdater final : public Updater {
    Q_OBJECT
public:
    using Updater::publish;
    using Updater::publishProgress;
    using Updater::Updater;
    void checkOnLaunch() override { ++checks; }
    void apply() override { ++applies; }

    int checks = 0;
    int applies = 0;
};

} // namespace steward
