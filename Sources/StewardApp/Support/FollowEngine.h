#pragma once

#include "Protection/Engine.h"

namespace steward {

// Has `presenter` derive its view again after each refresh of the engine,
// once, and after each change the engine publishes outside a refresh (a busy
// operation starting, a site added), so a screen redraws at most once per change.
template <typename Presenter> void followEngine(Engine* engine, Presenter* presenter) {
    QObject::connect(engine, &Engine::refreshed, presenter, &Presenter::update);
    for (auto signal :
         {&Engine::busyChanged, &Engine::relayChanged, &Engine::pauseChanged,
          &Engine::removalRequestChanged, &Engine::statusChanged, &Engine::sitesChanged,
          &Engine::blockedAppsChanged, &Engine::categoriesChanged}) {
        QObject::connect(engine, signal, presenter, [engine, presenter] {
            if (!engine->refreshing()) {
                presenter->update();
            }
        });
    }
}

} // namespace steward
