#pragma once

#include "StewardKit/Models.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace steward {

// JSON forms of the protection records. Reading is strict and all-or-nothing:
// a required key that is missing, null or of another JSON type, an optional key
// of another type, a non-whole or out-of-range integer, 0/1 for a boolean, an
// unknown enumeration text or one bad list element fails the whole record.
// Keys a record does not name are ignored. Writing leaves absent optionals out.
template <typename T> std::optional<T> fromJson(const QJsonValue& value);

template <> std::optional<BlockCategory> fromJson(const QJsonValue& value);
template <> std::optional<StewardMode> fromJson(const QJsonValue& value);
template <> std::optional<UnlockState::Phase> fromJson(const QJsonValue& value);
template <> std::optional<RemovalRequest::Kind> fromJson(const QJsonValue& value);
template <> std::optional<InstallSettings> fromJson(const QJsonValue& value);
template <> std::optional<UnlockState> fromJson(const QJsonValue& value);
template <> std::optional<StewardStatus> fromJson(const QJsonValue& value);
template <> std::optional<MessageEntry> fromJson(const QJsonValue& value);
template <> std::optional<BlockedApp> fromJson(const QJsonValue& value);
template <> std::optional<RelayState> fromJson(const QJsonValue& value);
template <> std::optional<RemovalRequest> fromJson(const QJsonValue& value);

// Parses JSON text first; text that is not JSON fails like a bad record.
template <typename T> std::optional<T> fromJsonText(const QByteArray& text);

QJsonValue toJson(BlockCategory value);
QJsonValue toJson(StewardMode value);
QJsonValue toJson(UnlockState::Phase value);
QJsonValue toJson(RemovalRequest::Kind value);
QJsonValue toJson(const InstallSettings& value);
QJsonValue toJson(const UnlockState& value);
QJsonValue toJson(const StewardStatus& value);
QJsonValue toJson(const MessageEntry& value);
QJsonValue toJson(const BlockedApp& value);
QJsonValue toJson(const RelayState& value);
QJsonValue toJson(const RemovalRequest& value);

// Compact one-line JSON text of a record.
QByteArray toJsonText(const QJsonValue& value);

// "removal.state" (the service writes it, the app reads it): one line,
// {"request":<the request>} or {"request":null}. Text that is not such an
// object, or whose request doesn't decode, holds none.
std::optional<RemovalRequest> removalFromStateText(const QByteArray& text);
QByteArray removalStateText(const std::optional<RemovalRequest>& request);

} // namespace steward
