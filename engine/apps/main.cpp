#include "Enforcer.h"

#include <QCoreApplication>

#include <cstdio>

// steward-apps --root ROOT: keeps the installing user's blocked apps from
// running, under the state folder of ROOT ("/" or "" for the real system).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[1] != QLatin1String("--root")) {
        std::fputs("usage: steward-apps --root ROOT\n", stderr);
        return 2;
    }
    steward::apps::Enforcer::Options options;
    options.root = args[2] == QLatin1String("/") ? QString() : args[2];
    return steward::apps::Enforcer(options).run();
}
