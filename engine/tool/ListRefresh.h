#pragma once

#include "State.h"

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

} // namespace steward::engine
