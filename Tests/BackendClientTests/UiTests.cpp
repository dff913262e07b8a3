/*
 * Checks the picture and window helpers of the client: QR images, square JPEG photos, the profile
 * photo upload and the polling that depends on visible windows. The image tests compare pixels or
 * sizes of generated pictures, so no sample files are needed. The upload and window tests use the
 * scripted account rig and answer or count its requests. The file also has its own main, because
 * the windows need a QGuiApplication that exists before any test runs.
 */
#include "Account/Ui/ProfilePhotoUpload.h"
#include "BackendClient/CircleStore.h"
#include "BackendClient/Ui/CircleWindowHooks.h"
#include "BackendClient/Ui/SquarePhoto.h"
#include "Devices/PairingQRCode.h"
#include "ScriptedBackend.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

TEST(PairingQR, EncodesTheAddressAtLevelM) {
    // 36 bytes in byte mode at level M need version 3: 29 modules a side.
    const QImage image = qrCodeImage("steward://pair?kind=signin&code=ABCD");
    ASSERT_FALSE(image.isNull());
    // The image has one pixel per module and no quiet margin, so whoever draws it has to add the
    // light border and the scaling.
    EXPECT_EQ(image.width(), 29);
    // The finder pattern in the top-left corner: dark ring, light ring, dark centre.
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(0, 0));
    EXPECT_TRUE(dark(6, 6));
    EXPECT_FALSE(dark(1, 1));
    EXPECT_TRUE(dark(3, 3));
    // The finder pattern covers 0 to 6 in both directions; 7,7 lies in the light separator around
    // it.
    EXPECT_FALSE(dark(7, 7));
}

// At level M the largest QR version holds 2331 bytes, so 3000 letters cannot fit. The item must
// become invalid and then recover once a shorter text is set.
TEST(PairingQR, AnAddressTooLongHasNoImage) {
    QString tooLong;
    for (int i = 0; i < 3000; ++i) {
        tooLong += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    }
    EXPECT_TRUE(qrCodeImage(tooLong).isNull());
    PairingQRCode item;
    item.setText(tooLong);
    EXPECT_FALSE(item.valid());
    item.setText("steward://pair");
    EXPECT_TRUE(item.valid());
}

QImage bands(int width, int height) {
    // Three vertical bands: red, green, blue.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x) {
        // Integer division sets the band edges: a width of 300 gives 100 and 200. For a width of 1
        // both edges are 0, so the single pixel is blue.
        const QRgb colour = x < width / 3       ? qRgb(255, 0, 0)
                            : x < 2 * width / 3 ? qRgb(0, 255, 0)
                                                : qRgb(0, 0, 255);
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Naming the format makes the reader treat the bytes as JPEG only. Data it cannot read gives a
// null image, whose size then fails the caller's comparison.
QImage decode(const QByteArray& jpeg) {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

TEST(SquarePhotoTest, CropsTheCentreAndScales) {
    const auto jpeg = squareJPEG(bands(300, 200), 512);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8\xFF"));
    const QImage out = decode(*jpeg);
    EXPECT_EQ(out.size(), QSize(512, 512));
    EXPECT_FALSE(out.hasAlphaChannel());
    // The centred 200 × 200 square spans x 50..250: red 50..100, green
    // 100..200, blue 200..250, so a quarter, a half and a quarter.
    EXPECT_GT(qRed(out.pixel(40, 256)), 200);
    // Column 256 maps back to 50 + 256 × 200 / 512 = 150, the middle of green, and column 470 to
    // about 234, inside blue. The threshold of 200 leaves room for JPEG losses.
    EXPECT_GT(qGreen(out.pixel(256, 256)), 200);
    EXPECT_GT(qBlue(out.pixel(470, 256)), 200);

    // A portrait picture and a single pixel also come out at the full 512, so small pictures are
    // enlarged. Only a null image yields no result.
    const auto tall = squareJPEG(bands(90, 300), 512);
    ASSERT_TRUE(tall);
    EXPECT_EQ(decode(*tall).size(), QSize(512, 512));
    const auto tiny = squareJPEG(bands(1, 1), 512);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(decode(*tiny).size(), QSize(512, 512));
    EXPECT_FALSE(squareJPEG(QImage(), 512));
}

TEST(ProfilePhotoUploadTest, GoesThroughTheCircleStore) {
    AccountRig rig;
    rig.makeSignedIn();
    CircleStore circle(rig.store.get());
    ProfilePhotoUpload upload;
    upload.setCircle(&circle);
    QSignalSpy finished(&upload, &ProfilePhotoUpload::finished);

    upload.upload(QUrl()); // cancelled: no text, no request
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.takeFirst().at(0).toString(), "");
    EXPECT_TRUE(rig.transport.calls.empty());

    // The file exists but does not decode, so the failure is reported during the call itself and
    // needs no waiting.
    const QString notAPicture = rig.dir.filePath("notes.txt");
    QFile file(notAPicture);
    file.open(QIODevice::WriteOnly);
    file.write("not a picture");
    file.close();
    upload.upload(QUrl::fromLocalFile(notAPicture));
    EXPECT_EQ(finished.takeFirst().at(0).toString(),
              "Couldn't open that picture. Try another one.");

    const QString picture = rig.dir.filePath("me.png");
    bands(300, 200).save(picture);
    upload.upload(QUrl::fromLocalFile(picture));
    EXPECT_TRUE(upload.busy());
    // The current photo is looked up before the new one is sent, so the upload is the second
    // request.
    rig.transport.next().reply(200, QByteArray("[]")); // no current photo
    auto& sent = rig.transport.next();
    EXPECT_EQ(sent.request.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(decode(sent.request.body).size(), QSize(512, 512));
    // A refused upload ends with the general text instead of the status, and the busy state must
    // be released.
    sent.reply(413);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.takeFirst().at(0).toString(),
              "Couldn't save your photo. Try again in a moment.");
    EXPECT_FALSE(upload.busy());
}

TEST(CircleWindows, PollsOnlyWhileAWindowCanBeSeen) {
    AccountRig rig;
    rig.makeSignedIn();
    CircleStore circle(rig.store.get());
    attachCircleToApplication(circle, *qGuiApp);
    EXPECT_FALSE(anyWindowOnScreen());
    circle.start();
    EXPECT_TRUE(rig.transport.calls.empty()); // no window: the pass only sleeps

    QWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(anyWindowOnScreen());
    // Showing the window may make the app active, which refreshes at once.
    QCoreApplication::processEvents();
    // Activation may or may not have sent requests, so the count is taken afterwards and only the
    // growth is checked.
    const size_t before = rig.transport.calls.size();
    rig.clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(rig.transport.calls.size(), before + 1);
    EXPECT_EQ(rig.transport.last().path(), "/rest/v1/devices");
    window.hide();
    EXPECT_FALSE(anyWindowOnScreen());
}

} // namespace

int main(int argc, char** argv) {
    // Test discovery runs this binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The platform is read when the application is constructed, so the variable has to be set
    // before this line.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
