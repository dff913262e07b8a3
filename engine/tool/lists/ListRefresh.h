#pragma once

#include "state/State.h"

#include <QStringList>

namespace steward::engine {

// lists-refresh [--if-due]: downloads each list named in the installed
// "lists/sources.conf", checks it and swaps it in whole, then rebuilds the
// content list. A list whose download fails or is refused stays as it was;
// the reason goes to the service log. Exit status 1 (one line on standard
// error) when any list could not be brought up to date. With --if-due it does
// nothing until the time the last refresh set for the next one (a day after
// a success, an hour after a failure).
int listsRefresh(const Layout& layout, const QStringList& args);

// For the refreshes run "--if-due": whether the time the due file names has
// come (a missing or unreadable file: it has), and the next one set a day
// after a success or an hour after a failure.
bool refreshDue(const QString& duePath);
void scheduleNextRefresh(const QString& duePath, bool succeeded);

// lists-fetch --into DIR [--every SECONDS]: what the network unit runs, as
// a user of its own. Downloads and checks the lists due, like
// lists-refresh, but leaves what it accepts (and its record) in DIR; the
// state folder is only read. With --every, a round every SECONDS, forever.
int listsFetch(const Layout& layout, const QStringList& args);

// One round of lists-fetch: the lists due fetched into `into`; returns those
// that failed.
QStringList fetchListsIfDue(const Layout& layout, const QString& into);

// The network unit's folder, whose lists the watchdog takes in.
QString fetchedListsDir(const Layout& layout);
// The network unit's file in `unitsDir` and its folder, removed with
// protection.
void removeNetworkUnit(const Layout& layout, const QString& unitsDir);

// Part of a watchdog round, under the state lock: each list the network
// unit accepted since is read as data, checked again and swapped in; the
// content list is merged again. True when a list changed.
bool takeFetchedLists(const Layout& layout);

} // namespace steward::engine
