// One SQLite connection with statements whose values are always bound as
// parameters; callers only ever splice identifiers they have checked against
// a fixed list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace backend {

struct Blob {
    std::string bytes;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using Row = std::vector<Value>;

std::optional<std::string> asText(const Value& v);
std::optional<int64_t> asInt(const Value& v);
inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql);
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    // Runs a statement that returns no rows; gives the number of rows changed.
    int64_t run(const std::string& sql, const std::vector<Value>& params = {});

private:
    sqlite3* db_ = nullptr;
};

// Begins a transaction and rolls it back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

} // namespace backend
