#include "Shell/PasswordSheets.h"

#include "Protection/Engine.h"

namespace steward {

ChangePasswordSheetModel::ChangePasswordSheetModel(QObject* parent) : Presenter(parent) {}

void ChangePasswordSheetModel::setCurrent(const QString& text) {
    if (current_ != text) {
        current_ = text;
        emit fieldsChanged();
    }
}

void ChangePasswordSheetModel::setNewPass(const QString& text) {
    if (newPass_ != text) {
        newPass_ = text;
        emit fieldsChanged();
    }
}

void ChangePasswordSheetModel::setConfirm(const QString& text) {
    if (confirm_ != text) {
        confirm_ = text;
        emit fieldsChanged();
    }
}

void ChangePasswordSheetModel::submit() {
    if (!canSubmit() || running_ || !engine()) {
        return;
    }
    running_ = true;
    emit runningChanged();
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
    if (password_ != text) {
        password_ = text;
        emit fieldsChanged();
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
