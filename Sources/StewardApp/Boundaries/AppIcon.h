#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// An installed app's icon, as its desktop entry names it: an absolute path to
// an image, or a name looked up in the icon theme. `found` says whether there
// was one to draw, so the view can show its own symbol instead.
class AppIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool found READ found NOTIFY sourceChanged)

public:
    explicit AppIcon(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString source() const { return source_; }
    void setSource(const QString& source);
    bool found() const { return !icon_.isNull(); }

    // The icon an entry's Icon value names; a null icon when none is found.
    static QIcon lookUp(const QString& source);

signals:
    void sourceChanged();

private:
    QString source_;
    QIcon icon_;
};

} // namespace steward
