/*
 * Carries out one command-line image export and turns its outcome into an exit status. runExport
 * picks the writer by the request's kind and reads its paths by position, so the request must
 * already hold as many values as its kind uses: two for squarePhoto, one for the others.
 */
#include "Exports.h"

#include "BackendClient/CircleStore.h"
#include "BackendClient/Ui/SquarePhoto.h"
#include "DesignSystem/Brand/NavIcons.h"
#include "DesignSystem/Brand/StewardMarkImage.h"

#include <QImage>
#include <QSaveFile>

#include <cstdio>

namespace steward {
namespace {

int writeIcon(const QString& path) {
    const bool ok = StewardMarkImage::writeAppIcon(path, 1024);
    std::fputs(ok ? "wrote icon\n" : "icon write failed\n", stderr);
    return ok ? 0 : 1;
}

int squarePhoto(const QString& input, const QString& output) {
    const QImage image(input);
    if (image.isNull()) {
        return 1;
    }
    const std::optional<QByteArray> jpeg = squareJPEG(image, 512);
    if (!jpeg) {
        return 1;
    }
    QSaveFile file(output);
    // QSaveFile replaces the output only at commit, so a failed or short write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*jpeg) != jpeg->size() || !file.commit()) {
        return 1;
    }
    return 0;
}

} // namespace

int runExport(const ExportRequest& request) {
    switch (request.kind) {
    case ExportRequest::Kind::writeIcon:
        return writeIcon(request.values.at(0));
    case ExportRequest::Kind::squarePhoto:
        return squarePhoto(request.values.at(0), request.values.at(1));
    case ExportRequest::Kind::writeNavIcons:
        return NavIconSheet::write(request.values.at(0)) ? 0 : 1;
    }
    return 1;
}

} // namespace steward
