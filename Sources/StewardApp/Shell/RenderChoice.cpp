#include "Shell/RenderChoice.h"

#include <QDir>

namespace steward::RenderChoice {

namespace {

// Where the kernel exposes graphics hardware: DRM nodes, and the devices of
// the one common driver that has none.
bool hasGraphicsDevice(const std::function<bool(const QString&)>& exists) {
    for (const char* path : {"/dev/dri", "/dev/nvidiactl"}) {
        if (exists(QString::fromLatin1(path))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool preferSoftware(const QProcessEnvironment& env,
                    const std::function<bool(const QString&)>& exists) {
    if (!env.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty() ||
        !env.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty()) {
        return false;
    }
    // Mesa's own switch for "software OpenGL only", as its tools honour it.
    const QString always = env.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    if (!always.isEmpty() && always != QLatin1String("0") &&
        always.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
        return true;
    }
    return !hasGraphicsDevice(exists);
}

} // namespace steward::RenderChoice
