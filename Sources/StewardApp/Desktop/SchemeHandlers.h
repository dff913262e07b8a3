#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace steward {

// Whether the desktop has an app for links of a scheme ("tel", "sms"). A
// link nothing handles is not refused by the desktop's opener: it falls back
// to the web browser, which then shows an error over the app. So the app
// asks before it hands such a link over.
namespace SchemeHandlers {

// The answer of whoever answers: the desktop itself, or the stand-in a test
// or the stills set.
bool handles(const QString& scheme);

// The desktop's own answer: the default application it names for
// `x-scheme-handler/<scheme>`, asked of xdg-mime running in `env` (the XDG
// configuration and data folders, the desktop's name). False when there is
// none, or no xdg-mime, or no answer within two seconds. `scheme` is letters
// only; anything else is answered false without asking.
bool desktopHasDefault(const QString& scheme,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Sets who answers `handles`: a stand-in desktop; an empty one gives the
// question back to the desktop.
using Query = std::function<bool(const QString& scheme)>;
void setQuery(Query query);

} // namespace SchemeHandlers

} // namespace steward
