/*
 * Runs SQL on one SQLite connection and turns every SQLite failure in exec, query and run into a
 * runtime_error. Both query and run go through prepare, which compiles the text and binds the
 * values; query then steps through all rows and copies them out, while run steps once and returns
 * a change count. Each statement is finalised before its call returns or throws, so no row refers
 * to SQLite's memory. A Transaction sends its BEGIN, COMMIT and ROLLBACK through exec on the same
 * connection, so it covers whatever query and run do there meanwhile.
 */
#include "Db.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace backend {

std::optional<std::string> asText(const Value& v) {
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    return std::nullopt;
}

// Nothing is converted: a double 3.0 or the text "3" gives nothing, just as NULL does.
std::optional<int64_t> asInt(const Value& v) {
    if (auto i = std::get_if<int64_t>(&v))
        return *i;
    return std::nullopt;
}

Db::Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message, so it is read
        // before the close.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the database: " + why);
    }
    exec("PRAGMA foreign_keys = ON");
}

Db::~Db() {
    sqlite3_close(db_);
}

void Db::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("database: " + why);
    }
}

namespace {
using StmtPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

StmtPtr prepare(sqlite3* db, const std::string& sql, const std::vector<Value>& params) {
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in sql is compiled; exec runs them all.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    StmtPtr stmt(raw, &sqlite3_finalize);
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] binds to the first placeholder. A value
        // too many fails as out of range; a placeholder left over reads as NULL.
        int idx = static_cast<int>(i + 1);
        const Value& v = params[i];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v))
            rc = sqlite3_bind_null(raw, idx);
        else if (auto n = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(raw, idx, *n);
        else if (auto d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(raw, idx, *d);
        else if (auto s = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text64(raw, idx, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (auto b = std::get_if<Blob>(&v))
            rc = sqlite3_bind_blob64(raw, idx, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    return stmt;
}
} // namespace

std::vector<Row> Db::query(const std::string& sql, const std::vector<Value>& params) {
    StmtPtr stmt = prepare(db_, sql, params);
    std::vector<Row> rows;
    while (true) {
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        int n = sqlite3_column_count(stmt.get());
        Row row;
        row.reserve(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt.get(), c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt.get(), c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt.get(), c));
                break;
            case SQLITE_TEXT: {
                auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
                row.emplace_back(
                    std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), c))));
                break;
            }
            case SQLITE_BLOB: {
                // SQLite gives a null pointer for a zero-length blob, which becomes an empty Blob,
                // distinct from NULL.
                auto p = static_cast<const char*>(sqlite3_column_blob(stmt.get(), c));
                int len = sqlite3_column_bytes(stmt.get(), c);
                row.emplace_back(Blob{p ? std::string(p, static_cast<size_t>(len)) : ""});
                break;
            }
            default:
                row.emplace_back(std::monostate{});
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int64_t Db::run(const std::string& sql, const std::vector<Value>& params) {
    StmtPtr stmt = prepare(db_, sql, params);
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    return sqlite3_changes64(db_);
}

Transaction::Transaction(Db& db) : db_(db) {
    // IMMEDIATE takes the write lock now, so no other connection can write between a read and the
    // update based on it. A second BEGIN inside an open transaction throws.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only if COMMIT succeeded; otherwise the destructor still rolls back.
    done_ = true;
}

} // namespace backend
