// steward-gallery: renders every page of the design-system gallery offscreen to PNG files,
// so the components can be reviewed without a display.
//   steward-gallery [outdir]     (default: build/gallery)
#include "DesignSystem/Brand/BrandFonts.h"
#include "DesignSystem/Tokens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Lets the scene settle: pending loads, layouts, and a few frames.
void settle(int ms) {
    // A fixed wait rather than a test for readiness: events are handled in slices of up to 20 ms
    // until ms has passed.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    // The platform is picked while QGuiApplication is constructed, so this comes before it. A
    // platform already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before app, so the directory outlives it and is removed when main returns.
    QTemporaryDir runtime;
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    QGuiApplication app(argc, argv);
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/gallery");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "steward-gallery: cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    steward::BrandFonts::registerFonts();
    // Pictures show each component at rest: entrances and glows at their end state.
    SD3Motion::setReduceMotionFlag(true);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // The root item takes the view's size, so the view.resize calls below also set the width and
    // height a page is laid out in.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(SD3::bg());
    view.setSource(QUrl(QStringLiteral("qrc:/Steward/DesignSystem/Gallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    QQuickItem* root = view.rootObject();
    // pageNames, page and pageHeight are looked up by name, so they must match the properties of
    // the root item in Gallery.qml.
    const QStringList pages = root->property("pageNames").toStringList();
    view.resize(1280, 900);
    view.show();

    int written = 0;
    for (int i = 0; i < pages.size(); ++i) {
        root->setProperty("page", i);
        // Two waits per page: the first lets the new page lay out so that pageHeight can be read,
        // the second lets the resized view draw before the grab.
        settle(150);
        // Rounded up and bounded: 1234.2 gives 1235, and 5000 gives 4000, which cuts off the rest
        // of the page.
        const int height = qBound(200, qCeil(root->property("pageHeight").toReal()), 4000);
        view.resize(1280, height);
        settle(250);
        const QImage image = view.grabWindow();
        const QString path = QDir(outDir).filePath(
            QStringLiteral("%1-%2.png").arg(i + 1, 2, 10, QLatin1Char('0')).arg(pages[i]));
        // The first failure ends the run; pictures saved before it stay on disk.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "steward-gallery: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }
    return written == pages.size() ? 0 : 1;
}
