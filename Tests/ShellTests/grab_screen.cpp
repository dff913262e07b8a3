// Saves a picture of the whole X display, once something is drawn on it.
//   steward-test-grab OUT.png [seconds]
// Prints the picture's count of distinct colours and the colour at (x, y)
// for each "x,y" argument after the seconds. Exit 1 when the display stays
// one colour for that long or the file cannot be written.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: steward-test-grab OUT.png [seconds] [x,y ...]\n");
        return 64;
    }
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30;
    QElapsedTimer waited;
    waited.start();
    QImage image;
    int colours = 0;
    // The app under test draws in its own time: look again until it has.
    while (true) {
        image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                seen.insert(image.pixel(x, y));
            }
        }
        colours = int(seen.size());
        if (colours > 16 || waited.elapsed() > seconds * 1000) {
            break;
        }
        QThread::msleep(200);
    }
    // A moment more, so the first frame is not caught half-drawn.
    QThread::msleep(500);
    image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        return 1;
    }
    std::printf("colours %d\n", colours);
    for (int i = 3; i < argc; ++i) {
        const QStringList xy = QString::fromLocal8Bit(argv[i]).split(QLatin1Char(','));
        const QColor c = image.pixelColor(xy.value(0).toInt(), xy.value(1).toInt());
        std::printf("pixel %s %d %d %d\n", argv[i], c.red(), c.green(), c.blue());
    }
    return colours > 16 ? 0 : 1;
}
