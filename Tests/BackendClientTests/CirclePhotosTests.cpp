/*
 * Exercises how CircleStore turns stored avatar paths into signed links and how it replaces or
 * removes the user's own photo. A load reads the profile rows, then asks for links only for paths
 * that have none, and fills one map by ID and one by e-mail. An upload reads the current path,
 * stores the new file, updates the row, deletes the old file and loads again. Each step waits for
 * the reply to the one before, so the replies must be scripted in that order; unanswered() being
 * zero shows that a chain has ended.
 */
#include "CircleRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

TEST(CirclePhotosTest, SignsOnlyNewPathsAndPublishesBothMaps) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    QJsonArray rows;
    // These seven rows have no path and must not reach the signing request: of ten rows, three
    // have paths and one of those is already signed, which leaves two.
    for (int i = 0; i < 7; ++i) {
        rows.append(photoRow(QString("u%1").arg(i), QString("u%1@x.org").arg(i), QJsonValue::Null));
    }
    // The same person as in the first load with other capitals in the address; the lookup below
    // uses a third spelling, so e-mail keys must ignore case.
    rows.append(photoRow(kA, "Ann@X.org", kA + "/photo-1.jpg"));
    rows.append(photoRow(kB, QJsonValue::Null, kB + "/photo-2.jpg"));
    rows.append(photoRow(kUserID, "jane@example.org", kUserID + "/photo-3.jpg"));

    // First load: A's path signed already by an earlier load.
    circle.loadPhotos({});
    rig.transport.next().reply(200, QJsonArray{photoRow(kA, "ann@x.org", kA + "/photo-1.jpg")});
    auto& first = rig.transport.next();
    first.reply(200, QJsonArray{QJsonObject{{"path", kA + "/photo-1.jpg"},
                                            {"signedURL", "/object/sign/avatars/a?token=t1"}}});
    ASSERT_EQ(circle.signedPhotoLinks().size(), 1);

    // Created after the first load, so it counts only the changes made from here on.
    QSignalSpy byID(&circle, &CircleStore::photosByIDChanged);
    circle.loadPhotos({});
    rig.transport.next().reply(200, rows);
    auto& sign = rig.transport.next();
    EXPECT_EQ(sign.request.url.toString(), kBase + "/storage/v1/object/sign/avatars");
    EXPECT_EQ(sign.json()["expiresIn"].toInt(), 604800);
    EXPECT_EQ(sign.json()["paths"].toArray(),
              (QJsonArray{kB + "/photo-2.jpg", kUserID + "/photo-3.jpg"}));
    // One reply can succeed in part. An entry with an error yields no link even if it also has a
    // signedURL, and the other entry is still used.
    sign.reply(200, QJsonArray{
                        QJsonObject{{"path", kB + "/photo-2.jpg"},
                                    {"signedURL", "/object/sign/avatars/b?token=t2"}},
                        QJsonObject{{"path", kUserID + "/photo-3.jpg"},
                                    {"error", "not found"},
                                    {"signedURL", "/x"}},
                    });
    // Signed URLs arrive relative and are appended to the storage root, kBase + "/storage/v1".
    // This link still has token t1 because the second load did not sign the path again.
    EXPECT_EQ(circle.photo("ANN@x.org").toString(),
              kBase + "/storage/v1/object/sign/avatars/a?token=t1");
    EXPECT_EQ(circle.photosByID().value(kB).toString(),
              kBase + "/storage/v1/object/sign/avatars/b?token=t2");
    EXPECT_EQ(circle.photosByEmail().size(), 1); // B has no e-mail
    EXPECT_FALSE(circle.myPhoto());              // its signing failed: asked again next time
    EXPECT_EQ(byID.count(), 1);

    // Unchanged rows again: only the failed path is signed, nothing changes.
    circle.loadPhotos({});
    rig.transport.next().reply(200, rows);
    auto& again = rig.transport.next();
    EXPECT_EQ(again.json()["paths"].toArray(), (QJsonArray{kUserID + "/photo-3.jpg"}));
    // A failed signing leaves the published maps as they were, so the signal count stays at one.
    again.reply(500);
    EXPECT_EQ(byID.count(), 1);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CirclePhotosTest, UploadReplacesTheOldPhoto) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // The outer optional tells whether the callback ran, the inner one holds the error text.
    // Success is therefore a set outer value with an empty inner one.
    std::optional<std::optional<QString>> result;
    circle.uploadPhoto("JPEGDATA", [&](std::optional<QString> e) { result = e; });
    auto& current = rig.transport.next();
    // The old path is read before anything is written, because the PATCH overwrites it and the
    // deletion needs it later.
    EXPECT_EQ(current.target(),
              "/rest/v1/profiles?id=eq." + kUserID + "&select=id,email,avatar_path");
    current.reply(404, QJsonArray{photoRow(kUserID, "jane@example.org", kUserID + "/photo-1.jpg")});
    auto& upload = rig.transport.next();
    // The name contains the rig clock's time in milliseconds, so the expected path can be computed
    // exactly, and a new photo gets a different name from photo-1.jpg.
    const QString newPath =
        kUserID + "/photo-" + QString::number(rig.clock.now().toMSecsSinceEpoch()) + ".jpg";
    EXPECT_EQ(upload.request.url.toString(), kBase + "/storage/v1/object/avatars/" + newPath);
    EXPECT_EQ(upload.request.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(upload.request.body, "JPEGDATA");
    upload.reply(200);
    // The row is changed only after the file is stored; in the other order it could point to a
    // file that does not exist.
    auto& patch = rig.transport.next();
    EXPECT_EQ(patch.request.method, "PATCH");
    EXPECT_EQ(patch.target(), "/rest/v1/profiles?id=eq." + kUserID);
    EXPECT_EQ(patch.request.header("Prefer"), "return=minimal");
    EXPECT_EQ(patch.json(), (QJsonObject{{"avatar_path", newPath}}));
    patch.reply(204, QByteArray());
    auto& remove = rig.transport.next();
    EXPECT_EQ(remove.request.method, "DELETE");
    EXPECT_EQ(remove.request.url.toString(), kBase + "/storage/v1/object/avatars");
    EXPECT_EQ(remove.json(), (QJsonObject{{"prefixes", QJsonArray{kUserID + "/photo-1.jpg"}}}));
    remove.fail(); // ignored
    // The failed deletion does not stop the chain. The profiles are read again, and the new path
    // has no link yet, so a signing request follows.
    rig.transport.next().reply(200, QJsonArray{photoRow(kUserID, "jane@example.org", newPath)});
    rig.transport.next().reply(
        200, QJsonArray{QJsonObject{{"path", newPath}, {"signedURL", "/object/sign/new"}}});
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(circle.myPhoto()->toString(), kBase + "/storage/v1/object/sign/new");
}

TEST(CirclePhotosTest, UploadFailures) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport&)> script;
        QString text;
        bool deletesNew;
    };
    // Only the last case gets as far as storing the file. Its row update is refused, so no profile
    // refers to the new file and it has to be deleted again.
    const std::vector<Case> cases = {
        {"upload unreachable", [](auto& t) { t.next().fail(); },
         "Couldn't reach Steward. Check your connection and try again.", false},
        {"upload refused", [](auto& t) { t.next().reply(413); },
         "Couldn't save your photo. Try again in a moment.", false},
        {"profile not updated",
         [](auto& t) {
             t.next().reply(200);
             t.next().reply(403);
         },
         "Couldn't save your photo. Try again in a moment.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        std::optional<std::optional<QString>> result;
        circle.uploadPhoto("J", [&](std::optional<QString> e) { result = e; });
        // Failing to read the current path does not end the upload. It also means that no old file
        // is known, so a DELETE in this test can only concern the new one.
        rig.transport.next().fail(); // no current path known
        c.script(rig.transport);
        if (c.deletesNew) {
            auto& del = rig.transport.next();
            EXPECT_EQ(del.request.method, "DELETE");
            EXPECT_TRUE(
                del.json()["prefixes"].toArray()[0].toString().startsWith(kUserID + "/photo-"));
            del.reply(200);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.text);
        EXPECT_EQ(rig.transport.unanswered(), 0);
    }
    CircleRig rig;
    // Signed out, both methods call back at once with their own text and send nothing.
    CircleStore& circle = rig.makeCircle(false);
    std::optional<QString> text;
    circle.uploadPhoto("J", [&](std::optional<QString> e) { text = e; });
    EXPECT_EQ(text, "Sign in to add a photo.");
    circle.removePhoto([&](std::optional<QString> e) { text = e; });
    EXPECT_EQ(text, "Sign in first.");
    EXPECT_TRUE(rig.transport.calls.empty());
}

TEST(CirclePhotosTest, RemovingWithoutAPhotoStillClearsTheRow) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    std::optional<std::optional<QString>> result;
    circle.removePhoto([&](std::optional<QString> e) { result = e; });
    rig.transport.next().reply(200,
                               QJsonArray{photoRow(kUserID, "jane@example.org", QJsonValue::Null)});
    auto& patch = rig.transport.next();
    // The null is sent even though the row already holds null.
    EXPECT_EQ(patch.json(), (QJsonObject{{"avatar_path", QJsonValue::Null}}));
    patch.reply(204);
    // The reload follows the PATCH directly: with no old path there is no file to delete.
    EXPECT_TRUE(startsWith(rig.transport.next(), "/rest/v1/profiles?select=id,email,avatar_path"));
    rig.transport.next().reply(200, QByteArray("[]"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);

    CircleRig refused;
    CircleStore& c2 = refused.makeCircle();
    c2.removePhoto([&](std::optional<QString> e) { result = e; });
    refused.transport.next().reply(200, QJsonArray{photoRow(kUserID, "j", kUserID + "/p.jpg")});
    refused.transport.next().reply(500);
    // result still holds the success from above, so this text also proves that the callback ran
    // again. The refused PATCH leaves the file in place, as no DELETE follows.
    EXPECT_EQ(*result, "Couldn't remove your photo. Try again in a moment.");
    EXPECT_EQ(refused.transport.unanswered(), 0);
}

} // namespace
