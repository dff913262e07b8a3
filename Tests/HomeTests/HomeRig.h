/*
 * Builds the home presenter with the stores it reads, for tests that want real behaviour behind it
 * instead of stubs. The constructor signs in, creates the stores and hands them over; the helpers
 * then change the sandbox files, answer requests or move the clock. Nothing is installed until a
 * test asks for it, so a new rig starts as a signed-in account on a computer without the service.
 */
#pragma once

#include "ScriptedBackend.h"
#include "TestRoot.h"

#include "BackendClient/CircleStore.h"
#include "Home/HomePresenter.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// Home over a real engine on a sandbox root, a signed-in account store on a
// scripted transport and the circle store, all on one virtual clock.
struct HomeRig {
    // The order of these members matters: they are destroyed in reverse. The presenter goes first,
    // before the stores it was given as raw pointers, and the engine goes before the runners and
    // the clock it was built with.
    TestRoot root;
    steward::test::AccountRig accounts;
    steward::RecordingProgramRunner programs;
    steward::RecordingAdminRunner admin;
    std::unique_ptr<steward::Engine> engine;
    std::unique_ptr<steward::CircleStore> circle;
    std::unique_ptr<steward::HomePresenter> home;

    HomeRig() {
        accounts.makeSignedIn();
        engine = std::make_unique<steward::Engine>(root.paths(), accounts.clock, programs, admin);
        circle = std::make_unique<steward::CircleStore>(accounts.store.get());
        home = std::make_unique<steward::HomePresenter>();
        home->setFullUserName(QStringLiteral("Sam Roe"));
        home->setEngine(engine.get());
        home->setAccounts(accounts.store.get());
        home->setCircle(circle.get());
    }

    // A healthy installed service, checked in just now.
    void install() {
        // An empty file will do: with the rest in place the state comes out as Online.
        TestRoot::write(root.paths().serviceUnit, "");
        TestRoot::write(root.paths().hostsFile, "# STEWARD START\n0.0.0.0 a.test\n# STEWARD END\n");
        root.writeState(QStringLiteral("master-blocklist.txt"), "a.test\nb.test\nc.test\n");
        TestRoot::touch(root.state(QStringLiteral("heartbeat")), accounts.clock.now());
        // Posting a request to the service needs this directory; without it the post fails.
        QDir().mkpath(root.paths().inboxDir());
        engine->refresh();
    }
    // Both bounds are seconds from now, unlike advance, which takes milliseconds. With now at
    // 1000, (-60, 3600) writes "940 4600".
    void pauseFor(qint64 fromNow, qint64 toNow) {
        const qint64 now = accounts.clock.now().toSecsSinceEpoch();
        root.writeState(QStringLiteral("paused.until"),
                        QByteArray::number(now + fromNow) + " " + QByteArray::number(now + toNow));
        engine->refresh();
    }
    // The circle's reads answered: these devices, nothing else.
    void loadDevices(const QJsonArray& devices) {
        circle->refresh();
        auto& transport = accounts.transport;
        // The count is read again after each reply, so requests sent in answer to one are served
        // too. Every waiting call gets a 200, whatever store it came from.
        while (transport.unanswered() > 0) {
            auto& call = transport.next();
            call.reply(200,
                       call.path().endsWith(QStringLiteral("/devices")) ? devices : QJsonArray{});
        }
    }
    // One device of this account.
    void loadOwnDevice() {
        loadDevices(QJsonArray{QJsonObject{{"id", "d1"},
                                           {"label", "Jane's Mac"},
                                           {"platform", "macos"},
                                           {"owner_id", steward::test::kUserID}}});
    }
    QStringList inbox() const { return QDir(root.paths().inboxDir()).entryList(QDir::Files); }
    void advance(int ms) { accounts.clock.advance(std::chrono::milliseconds(ms)); }
    // Counts over all calls so far, so a test compares with a count taken before its action.
    int winRequests() const {
        int n = 0;
        for (const auto& call : accounts.transport.calls) {
            n += call->path().endsWith(QStringLiteral("/rpc/record_cycle_wins")) ? 1 : 0;
        }
        return n;
    }
};
