#include "AccessibleState.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>

namespace steward {
namespace {

// Qt Quick's interface of one item, served with the item's real enabled state.
class EnabledStateItem : public QAccessibleInterface {
public:
    // The inner interface sits in Qt's cache under an id of its own, and goes
    // with this one.
    EnabledStateItem(QAccessibleInterface* inner, QQuickItem* item)
        : inner_(inner), innerId_(QAccessible::uniqueId(inner)), item_(item) {}
    ~EnabledStateItem() override {
        // When the cache is taken down the inner one may have gone first.
        if (QAccessible::accessibleInterface(innerId_) == inner_) {
            QAccessible::deleteAccessibleInterface(innerId_);
        }
    }

    bool isValid() const override { return item_ && inner_->isValid(); }
    // Asked by the cache as it deletes this, when the inner one may be gone.
    QObject* object() const override { return item_; }
    QWindow* window() const override { return inner_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return inner_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return inner_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return inner_->parent(); }
    QAccessibleInterface* child(int index) const override { return inner_->child(index); }
    int childCount() const override { return inner_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return inner_->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return inner_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { inner_->setText(t, text); }
    QRect rect() const override { return inner_->rect(); }
    QAccessible::Role role() const override { return inner_->role(); }
    QAccessible::State state() const override {
        QAccessible::State state = inner_->state();
        if (item_ && !item_->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        // Qt Quick calls every static text focusable; only one that is a stop
        // of the Tab chain (a number to copy) is.
        const QAccessible::Role r = inner_->role();
        if (item_ && (r == QAccessible::StaticText || r == QAccessible::AlertMessage) &&
            !item_->activeFocusOnTab()) {
            state.focusable = false;
        }
        return state;
    }
    QColor foregroundColor() const override { return inner_->foregroundColor(); }
    QColor backgroundColor() const override { return inner_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return inner_->interface_cast(type);
    }
    void virtual_hook(int id, void* data) override { inner_->virtual_hook(id, data); }

private:
    QAccessibleInterface* inner_;
    QAccessible::Id innerId_;
    QPointer<QQuickItem> item_;
};

bool asking = false;

QAccessibleInterface* withEnabledState(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (asking || !item) {
        return nullptr;
    }
    // Qt Quick's own interface, made by the factories installed before this one.
    asking = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    asking = false;
    if (!inner) {
        return nullptr;
    }
    return new EnabledStateItem(inner, item);
}

} // namespace

void installAccessibleEnabledState() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(&withEnabledState);
    }
}

} // namespace steward
