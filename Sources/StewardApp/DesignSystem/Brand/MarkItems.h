#pragma once

#include "Protection/ProtectionState.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The painted surfaces behind the mark's QML views. Each draws through
// MarkPainter, the same code the image writers use.

// The mark in the colour of a protection state, filling the item.
class StewardMarkCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::ProtectionState::Value protectionState READ protectionState WRITE
                   setProtectionState NOTIFY protectionStateChanged)
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize NOTIFY markSizeChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY protectionStateChanged)

public:
    explicit StewardMarkCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    ProtectionState::Value protectionState() const { return state_; }
    void setProtectionState(ProtectionState::Value state);
    qreal markSize() const { return size_; }
    void setMarkSize(qreal size);
    QString accessibleLabel() const;

signals:
    void protectionStateChanged();
    void markSizeChanged();

private:
    ProtectionState::Value state_ = ProtectionState::Online;
    qreal size_ = 0;
};

// The status badge of a protection state for a mark of `markSize` points. Its
// implicit size is the badge's diameter; it shows nothing for a state without
// a badge.
class StewardMarkBadge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::ProtectionState::Value protectionState READ protectionState WRITE
                   setProtectionState NOTIFY protectionStateChanged)
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize NOTIFY markSizeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY protectionStateChanged)
    // How far the badge hangs over the mark's square, right and down.
    Q_PROPERTY(qreal overhang READ overhang CONSTANT)

public:
    explicit StewardMarkBadge(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    ProtectionState::Value protectionState() const { return state_; }
    void setProtectionState(ProtectionState::Value state);
    qreal markSize() const { return size_; }
    void setMarkSize(qreal size);
    bool shown() const;
    qreal overhang() const;

signals:
    void protectionStateChanged();
    void markSizeChanged();

private:
    ProtectionState::Value state_ = ProtectionState::Online;
    qreal size_ = 0;
};

// The intro drawing at a progress, centred on the item.
class StewardMarkIntroCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize NOTIFY markSizeChanged)
    Q_PROPERTY(qreal travel READ travel WRITE setTravel NOTIFY travelChanged)

public:
    explicit StewardMarkIntroCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    qreal markSize() const { return size_; }
    void setMarkSize(qreal size);
    qreal travel() const { return travel_; }
    void setTravel(qreal travel);

signals:
    void progressChanged();
    void markSizeChanged();
    void travelChanged();

private:
    qreal progress_ = 0;
    qreal size_ = 0;
    qreal travel_ = 0;
};

// One part of the progress mark: a circle (0 to 3) or the whole shield (-1).
class StewardMarkPart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize NOTIFY markSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY fillChanged)

public:
    explicit StewardMarkPart(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    int part() const { return part_; }
    void setPart(int part);
    qreal markSize() const { return size_; }
    void setMarkSize(qreal size);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool fill() const { return fill_; }
    void setFill(bool fill);

signals:
    void partChanged();
    void markSizeChanged();
    void colorChanged();
    void fillChanged();

private:
    int part_ = -1;
    qreal size_ = 0;
    QColor color_;
    bool fill_ = false;
};

// The application icon or the menu-bar image, drawn live at `size`.
class StewardMarkImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal size READ imageSize WRITE setImageSize NOTIFY imageSizeChanged)

public:
    enum Kind { AppIcon, MenuBar };
    Q_ENUM(Kind)

    explicit StewardMarkImageItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    qreal imageSize() const { return size_; }
    void setImageSize(qreal size);

signals:
    void kindChanged();
    void imageSizeChanged();

private:
    Kind kind_ = AppIcon;
    qreal size_ = 0;
};

} // namespace steward
