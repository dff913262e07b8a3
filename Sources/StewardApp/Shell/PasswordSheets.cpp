/*
 * Holds the typed passwords of two sheets and passes them to the engine. Setters store the text
 * and signal the flags that flipped with it. Submitting sets running_, which blocks a second
 * submission until the engine's callback clears it and emits finished.
 */
#include "Shell/PasswordSheets.h"

#include "Protection/Engine.h"

namespace steward {

ChangePasswordSheetModel::ChangePasswordSheetModel(QObject* parent) : Presenter(parent) {}

// The flags are read before and after the store, as one edit can flip both. With "abc" as new
// password and a current one filled in, completing "ab" to "abc" in the confirmation clears the
// mismatch and allows submitting.
void ChangePasswordSheetModel::setField(QString& field, const QString& text,
                                        void (ChangePasswordSheetModel::*changed)()) {
    if (field == text) {
        return;
    }
    const bool mismatch = showsMismatch();
    const bool submittable = canSubmit();
    field = text;
    emit(this->*changed)();
    if (showsMismatch() != mismatch) {
        emit showsMismatchChanged();
    }
    if (canSubmit() != submittable) {
        emit canSubmitChanged();
    }
}

void ChangePasswordSheetModel::setCurrent(const QString& text) {
    setField(current_, text, &ChangePasswordSheetModel::currentChanged);
}

void ChangePasswordSheetModel::setNewPass(const QString& text) {
    setField(newPass_, text, &ChangePasswordSheetModel::newPassChanged);
}

void ChangePasswordSheetModel::setConfirm(const QString& text) {
    setField(confirm_, text, &ChangePasswordSheetModel::confirmChanged);
}

void ChangePasswordSheetModel::submit() {
    if (!canSubmit() || running_ || !engine()) {
        return;
    }
    running_ = true;
    emit runningChanged();
    // The engine may finish after the sheet's model is destroyed; the guarded pointer then turns
    // the callback into a no-op.
    QPointer<ChangePasswordSheetModel> self(this);
    engine()->changePassword(current_, newPass_, [self] {
        if (self) {
            self->running_ = false;
            emit self->runningChanged();
            emit self->finished();
        }
    });
}

UnlockSheetModel::UnlockSheetModel(QObject* parent) : Presenter(parent) {}

void UnlockSheetModel::setPassword(const QString& text) {
    if (password_ == text) {
        return;
    }
    // Flips only between empty and filled: "a" to "ab" signals the password alone.
    const bool submittable = canSubmit();
    password_ = text;
    emit passwordChanged();
    if (canSubmit() != submittable) {
        emit canSubmitChanged();
    }
}

void UnlockSheetModel::submit() {
    if (!canSubmit() || running_ || !engine()) {
        return;
    }
    running_ = true;
    emit runningChanged();
    QPointer<UnlockSheetModel> self(this);
    engine()->requestUnlock(password_, [self] {
        if (self) {
            self->running_ = false;
            emit self->runningChanged();
            emit self->finished();
        }
    });
}

} // namespace steward
