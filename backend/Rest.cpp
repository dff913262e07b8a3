// The circle's tables under /rest/v1 in the REST dialect the app uses:
// select=, col=eq.v, is.null, not.is.null, in.(a,b), order=, limit=, offset=,
// and Prefer: return=representation|minimal. Column names are checked against
// each table's list before they reach SQL; every value is a bound parameter.
#include "Backend.h"

#include "Crypto.h"

#include <algorithm>
#include <cctype>

namespace backend {

namespace {

// Decides how a column's values are bound, which is. filters it takes and how it goes out: Bool is
// an integer 0 or 1 in SQL and true or false in JSON.
enum class Kind { Text, Bool };

struct Column {
    const char* name;
    Kind kind;
};

// Describes one table as clients see it. The columns are both the names a request may use and what
// is returned when there is no select=, so a column left out here can't be reached through these
// handlers.
struct Table {
    const char* name;
    std::vector<Column> columns;
    const char* source = nullptr; // the SQL table or view read; the name when absent
    const char* order = "rowid";  // the order of rows no order= names
    const char* from() const { return source ? source : name; }
};

// Names from this list are joined into SQL unquoted, so they must be plain identifiers. The list
// is built once and never changes, which lets findTable, findColumn and Query hand out pointers
// into it. A table added here becomes readable through restGet at once and needs its own case in
// visibleSql, since a name not handled there gets the condition meant for profiles.
const std::vector<Table>& tables() {
    static const std::vector<Table> all = {
        {"devices",
         {{"id", Kind::Text},
          {"label", Kind::Text},
          {"platform", Kind::Text},
          {"owner_id", Kind::Text},
          {"last_heartbeat_at", Kind::Text},
          {"share_reports_with_circle", Kind::Bool},
          {"disenrolled_at", Kind::Text},
          {"created_at", Kind::Text}}},
        {"messages",
         {{"id", Kind::Text},
          {"device_id", Kind::Text},
          {"owner_id", Kind::Text},
          {"author_id", Kind::Text},
          {"author_role", Kind::Text},
          {"body", Kind::Text},
          {"created_at", Kind::Text}}},
        {"events",
         {{"id", Kind::Text},
          {"device_id", Kind::Text},
          {"category", Kind::Text},
          {"event_key", Kind::Text},
          {"severity", Kind::Text},
          {"message", Kind::Text},
          {"created_at", Kind::Text}}},
        {"site_reports",
         {{"id", Kind::Text},
          {"device_id", Kind::Text},
          {"domain", Kind::Text},
          {"note", Kind::Text},
          {"source", Kind::Text},
          {"created_at", Kind::Text}}},
        {"profiles",
         {{"id", Kind::Text},
          {"display_name", Kind::Text},
          {"email", Kind::Text},
          {"avatar_path", Kind::Text},
          {"created_at", Kind::Text}}},
        // Read only: who an owner named, and whether they have accepted.
        {"circle_members",
         {{"owner_id", Kind::Text},
          {"email", Kind::Text},
          {"role", Kind::Text},
          {"member_id", Kind::Text},
          {"pending", Kind::Bool},
          {"created_at", Kind::Text}},
         "circle_member_rows",
         "owner_id, email"},
        // Read only: addresses the owner's devices named that wait for the
        // owner's approval.
        {"waiting_addresses",
         {{"owner_id", Kind::Text},
          {"device_id", Kind::Text},
          {"label", Kind::Text},
          {"email", Kind::Text},
          {"role", Kind::Text},
          {"created_at", Kind::Text}},
         "waiting_address_rows",
         "owner_id, device_id, email"},
    };
    return all;
}

// Matches the exact, case-sensitive name and returns null for an unknown one, which the handlers
// answer with 404.
const Table* findTable(const std::string& name) {
    for (const auto& t : tables())
        if (name == t.name)
            return &t;
    return nullptr;
}

// The gate between client text and SQL: a name is used in a statement only after it has matched
// here. Null means no such column.
const Column* findColumn(const Table& t, const std::string& name) {
    for (const auto& c : t.columns)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Both the default and the ceiling for limit=, so a read without limit= also stops at 1000 rows
// and a client pages on with offset=.
constexpr int64_t kMaxRows = 1000;
constexpr size_t kMaxInValues = 500;
// Counted in bytes, not characters: 65536 bytes hold 16384 characters of four UTF-8 bytes each.
constexpr size_t kMaxMessageBytes = 64 * 1024;

// Thrown while a query or a body field is parsed, to leave nested helpers at once; the catch at
// the end of a handler turns the status and text into the error answer.
struct BadRequest {
    int status;
    std::string text;
};

// The parsed form of a request's parameters. The params stand in the same order as the question
// marks in where, so the two must be extended together. The starting condition "1" is true for
// every row and lets each filter be added with a leading AND.
struct Query {
    std::vector<const Column*> select;
    std::string where = "1";
    std::vector<Value> params;
    std::string orderBy;
    int64_t limit = kMaxRows;
    int64_t offset = 0;
};

std::vector<std::string> splitList(const std::string& text) {
    // Commas split the list, except inside double quotes.
    std::vector<std::string> out;
    // Quoted entries keep their inner spaces and commas: the text "a, b",c gives the two entries
    // a, b and c. Empty entries are kept too, so a,,b gives three and an empty text gives one
    // empty entry, not an empty list.
    std::string cur;
    bool quoted = false;
    bool wasQuoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, which is how an entry
            // can hold a double quote or a backslash.
            if (ch == '\\' && i + 1 < text.size())
                cur += text[++i];
            else if (ch == '"')
                quoted = false;
            else
                cur += ch;
        } else if (ch == '"') {
            quoted = true;
            wasQuoted = true;
        } else if (ch == ',') {
            out.push_back(wasQuoted ? cur : trimmed(cur));
            cur.clear();
            wasQuoted = false;
        } else {
            cur += ch;
        }
    }
    if (quoted)
        throw BadRequest{400, "An in.() list has an unterminated quote."};
    out.push_back(wasQuoted ? cur : trimmed(cur));
    return out;
}

int64_t parseCount(const std::string& text, const char* what) {
    // Nine digits at most, so the largest count is 999999999 and stoll can't overflow. A sign, a
    // space or a decimal point fails the digit test, which keeps negative limits and offsets out
    // of the SQL.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw BadRequest{400, std::string(what) + " must be a whole number."};
    return std::stoll(text);
}

// Turns filter text into the value to bind. On a Bool column true becomes 1 and false 0, to match
// the stored integers; any other text is refused, not compared as text.
Value typedValue(const Column& col, const std::string& text) {
    if (col.kind == Kind::Bool) {
        if (text == "true")
            return int64_t(1);
        if (text == "false")
            return int64_t(0);
        throw BadRequest{400, std::string(col.name) + " takes true or false."};
    }
    return text;
}

// Builds the condition for one filter and appends its values to params in the order of their
// question marks. For example, not.in.(a,b) on id gives NOT (id IN (?, ?)) with a and b appended.
std::string filterSql(const Column& col, const std::string& spec, std::vector<Value>& params) {
    std::string rest = spec;
    bool negate = false;
    // The prefix is taken off once and the rest parsed as an ordinary filter, so not. works with
    // each operator. In SQL, NOT of a comparison with NULL is still NULL, so not.eq.x leaves out
    // rows where the column is NULL.
    if (rest.rfind("not.", 0) == 0) {
        negate = true;
        rest = rest.substr(4);
    }
    size_t dot = rest.find('.');
    if (dot == std::string::npos)
        throw BadRequest{400, "The filter on " + std::string(col.name) +
                                  " needs an operator, as in eq.value."};
    std::string op = rest.substr(0, dot);
    std::string arg = rest.substr(dot + 1);
    std::string name = col.name;
    std::string sql;
    if (op == "eq" || op == "neq") {
        sql = name + (op == "eq" ? " = ?" : " <> ?");
        params.push_back(typedValue(col, arg));
    } else if (op == "is") {
        // These conditions are written out in full and bind nothing, so params stays as it was.
        // NULL needs this operator, since = never matches it.
        if (arg == "null")
            sql = name + " IS NULL";
        else if (arg == "true" && col.kind == Kind::Bool)
            sql = name + " = 1";
        else if (arg == "false" && col.kind == Kind::Bool)
            sql = name + " = 0";
        else
            throw BadRequest{400, "is. takes null (or true/false on a true/false column)."};
    } else if (op == "in") {
        // The length is tested first because a lone "(" would otherwise pass for neither end
        // properly, and the substr below takes two characters off.
        if (arg.size() < 2 || arg.front() != '(' || arg.back() != ')')
            throw BadRequest{400, "in. takes a list in parentheses, as in in.(a,b)."};
        auto values = splitList(arg.substr(1, arg.size() - 2));
        if (values.size() > kMaxInValues)
            throw BadRequest{400, "An in.() list may hold at most 500 values."};
        sql = name + " IN (";
        for (size_t i = 0; i < values.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.push_back(typedValue(col, values[i]));
        }
        sql += ")";
    } else {
        throw BadRequest{400, "Unknown filter operator \"" + op + "\"."};
    }
    return negate ? "NOT (" + sql + ")" : sql;
}

// Turns the parameters into SQL pieces, throwing BadRequest on the first one it can't accept. Keys
// other than select, order, limit and offset are taken as column filters. forRead is false for
// writes, which refuse order=, limit= and offset= instead of ignoring them.
Query parseQuery(const Table& table, const httplib::Params& params, bool forRead) {
    Query q;
    // Without select=, the answer holds all listed columns; a select= clears this default first.
    for (const auto& c : table.columns)
        q.select.push_back(&c);
    std::string orderSql;
    for (const auto& [key, value] : params) {
        if (key == "select") {
            q.select.clear();
            for (const auto& name : splitList(value)) {
                if (name == "*") {
                    for (const auto& c : table.columns)
                        q.select.push_back(&c);
                    continue;
                }
                const Column* c = findColumn(table, name);
                if (!c)
                    throw BadRequest{400, "Column " + std::string(table.name) + "." + name +
                                              " does not exist."};
                q.select.push_back(c);
            }
        } else if (key == "order") {
            if (!forRead)
                throw BadRequest{400, "order= only applies to reads."};
            for (const auto& term : splitList(value)) {
                std::string name = term, dir = "ASC", nulls;
                // A term is column, column.direction or column.direction.nulls. For example,
                // created_at.desc.nullslast becomes created_at DESC NULLS LAST. A bare column
                // sorts ascending, and nulls can't be placed without naming a direction first.
                size_t dot = term.find('.');
                if (dot != std::string::npos) {
                    name = term.substr(0, dot);
                    std::string mods = term.substr(dot + 1);
                    size_t dot2 = mods.find('.');
                    std::string d = mods.substr(0, dot2);
                    std::string n = dot2 == std::string::npos ? "" : mods.substr(dot2 + 1);
                    if (d == "desc")
                        dir = "DESC";
                    else if (d != "asc")
                        throw BadRequest{400, "order= takes column.asc or column.desc."};
                    if (n == "nullsfirst")
                        nulls = " NULLS FIRST";
                    else if (n == "nullslast")
                        nulls = " NULLS LAST";
                    else if (!n.empty())
                        throw BadRequest{400, "order= takes nullsfirst or nullslast."};
                }
                const Column* c = findColumn(table, name);
                if (!c)
                    throw BadRequest{400, "Column " + std::string(table.name) + "." + name +
                                              " does not exist."};
                // The name comes from the column list, and dir and nulls are fixed words chosen
                // above, so no client text enters the ORDER BY.
                orderSql += std::string(orderSql.empty() ? "" : ", ") + c->name + " " + dir + nulls;
            }
        } else if (key == "limit" || key == "offset") {
            if (!forRead)
                throw BadRequest{400, key + "= only applies to reads."};
            // A limit above the ceiling is lowered without an error: limit=5000 reads 1000 rows.
            // limit=0 is valid and reads none.
            int64_t n = parseCount(value, key.c_str());
            if (key == "limit")
                q.limit = std::min(n, kMaxRows);
            else
                q.offset = n;
        } else {
            const Column* c = findColumn(table, key);
            if (!c)
                throw BadRequest{400, "Unknown parameter or column \"" + key + "\" on " +
                                          table.name + "."};
            // Filters are joined with AND, including several on the same column, so each one can
            // only narrow the result.
            q.where += " AND " + filterSql(*c, value, q.params);
        }
    }
    if (q.select.empty())
        throw BadRequest{400, "select= names no column."};
    // The table's own order comes last and settles ties, so that rows with equal sort values keep
    // their places between limit= and offset= pages. order=created_at.desc on messages becomes
    // created_at DESC, rowid.
    q.orderBy = orderSql.empty() ? table.order : orderSql + ", " + table.order;
    return q;
}

// The rows a caller may see in each table, as a condition with bound values.
std::string visibleSql(const std::string& table, const Circle& c, std::vector<Value>& params) {
    // json_each unpacks a JSON array held in a single bound value, so the statement needs one
    // question mark however many ids there are. An empty array matches no row.
    const std::string owners = "(SELECT value FROM json_each(?))";
    if (table == "devices" || table == "messages") {
        params.push_back(jsonArray(c.owners));
        return "owner_id IN " + owners;
    }
    if (table == "events") {
        params.push_back(jsonArray(c.owners));
        return "device_id IN (SELECT id FROM devices WHERE owner_id IN " + owners + ")";
    }
    if (table == "site_reports") {
        // A steward (and the owner) sees every report; a member only those of
        // devices that share them with the circle.
        params.push_back(jsonArray(c.stewardOf));
        params.push_back(jsonArray(c.owners));
        return "device_id IN (SELECT id FROM devices WHERE owner_id IN " + owners +
               " OR (owner_id IN " + owners + " AND share_reports_with_circle = 1))";
    }
    if (table == "circle_members") {
        // The owner sees everyone they named (a pending person only by the
        // address typed); the named person sees the invitations naming them;
        // accepted supporters see the circle's other accepted people.
        params.push_back(c.userId);
        params.push_back(c.email);
        params.push_back(jsonArray(c.owners));
        return "owner_id = ? OR email = ? OR (member_id IS NOT NULL AND owner_id IN " + owners +
               ")";
    }
    if (table == "waiting_addresses") {
        // Only the owner, who alone decides on them.
        params.push_back(c.userId);
        return "owner_id = ?";
    }
    // Reached by profiles, the one table without a case above. The subquery text is shared, but
    // the list bound to it is c.profiles, not the owners.
    params.push_back(jsonArray(c.profiles));
    return "id IN " + owners;
}

// Pairs values with columns by position, so row must come from a SELECT built by selectList from
// the same cols. A column selected twice appears once in the object.
Json rowJson(const std::vector<const Column*>& cols, const Row& row) {
    Json out = Json::object();
    for (size_t i = 0; i < cols.size(); ++i) {
        const Value& v = row[i];
        if (isNull(v))
            out[cols[i]->name] = nullptr;
        else if (cols[i]->kind == Kind::Bool)
            out[cols[i]->name] = asInt(v).value_or(0) != 0;
        else if (auto s = asText(v))
            out[cols[i]->name] = *s;
        else if (auto n = asInt(v))
            out[cols[i]->name] = *n;
    }
    return out;
}

std::string selectList(const std::vector<const Column*>& cols) {
    std::string s;
    for (const auto* c : cols)
        s += std::string(s.empty() ? "" : ", ") + c->name;
    return s;
}

// "Prefer: return=representation" or "return=minimal"; anything else is refused
// so that a client drifting from the contract is noticed.
std::optional<bool> wantsRepresentation(const httplib::Request& req) {
    bool representation = false;
    // Without the header nothing is sent back: a POST answers a bare 201 and a PATCH 204. An empty
    // optional means a refused header, so callers must test it before reading the bool. If both
    // forms are given, the last one counts.
    if (!req.has_header("Prefer"))
        return representation;
    for (const auto& token : splitList(req.get_header_value("Prefer"))) {
        if (token == "return=representation")
            representation = true;
        else if (token == "return=minimal")
            representation = false;
        else
            return std::nullopt;
    }
    return representation;
}

bool jsonContent(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    // Compares only the start, so a charset after the type is accepted. A missing header reads as
    // empty text and fails.
    return type.rfind("application/json", 0) == 0;
}

} // namespace

// Reads rows by joining two conditions: what the caller may see, from visibleSql, and what the
// client asked for, from parseQuery.
void Backend::restGet(const Req& req, Res& res) {
    auto caller = authenticate(req, res, true);
    if (!caller)
        return;
    const Table* table = findTable(req.matches[1]);
    if (!table)
        return sendError(res, 404, "There is no table \"" + std::string(req.matches[1]) + "\".");
    try {
        // Parsed before the sign-in test, so a malformed query gets its 400 even from a caller who
        // would see no rows.
        Query q = parseQuery(*table, req.params, true);
        if (!caller->signedIn)
            return sendJson(res, 200, Json::array()); // the publishable key alone sees nothing
        std::vector<Value> params;
        std::string visible = visibleSql(table->name, circleOf(*caller), params);
        // The values must follow the statement's question marks: visibility first, then the
        // filters, then limit and offset. The parentheses around both conditions keep an OR in the
        // visibility rule from letting rows past the filters.
        params.insert(params.end(), q.params.begin(), q.params.end());
        params.push_back(q.limit);
        params.push_back(q.offset);
        auto rows = db_.query("SELECT " + selectList(q.select) + " FROM " + table->from() +
                                  " WHERE (" + visible + ") AND (" + q.where + ") ORDER BY " +
                                  q.orderBy + " LIMIT ? OFFSET ?",
                              params);
        Json out = Json::array();
        for (const auto& r : rows)
            out.push_back(rowJson(q.select, r));
        sendJson(res, 200, out);
    } catch (const BadRequest& e) {
        sendError(res, e.status, e.text);
    }
}

// Creates a message, the only kind of row this handler inserts. Everything is checked before the
// INSERT, and the stored author, role, id and time come from the server.
void Backend::restPost(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    const Table* table = findTable(req.matches[1]);
    if (!table)
        return sendError(res, 404, "There is no table \"" + std::string(req.matches[1]) + "\".");
    if (std::string(table->name) != "messages")
        return sendError(res, 403,
                         std::string("Rows of ") + table->name +
                             " are not created through this interface.");
    auto representation = wantsRepresentation(req);
    if (!representation)
        return sendError(res, 400, "Prefer takes return=representation or return=minimal.");
    if (!jsonContent(req))
        return sendError(res, 415, "Send the row as application/json.");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    try {
        // Only the select list is used below, to shape the returned row. Parsing it here means
        // that a wrong column name is refused before anything is written.
        Query q = parseQuery(*table, req.params, false);
        // Refuses unknown and server-set keys instead of dropping them, so a client can't believe
        // that a value it sent was stored.
        for (auto it = body->begin(); it != body->end(); ++it) {
            const std::string& key = it.key();
            if (key == "id" || key == "created_at")
                return sendError(res, 403, key + " is set by the server.");
            if (!findColumn(*table, key))
                return sendError(res, 400, "Column messages." + key + " does not exist.");
        }
        // Treats null like a missing field, and throws for any other value that isn't text. The
        // catch below turns that into a 400.
        auto text = [&](const char* key) -> std::optional<std::string> {
            if (!body->contains(key) || (*body)[key].is_null())
                return std::nullopt;
            if (!(*body)[key].is_string())
                throw BadRequest{400, std::string(key) + " must be text."};
            return (*body)[key].get<std::string>();
        };
        auto owner = text("owner_id");
        auto author = text("author_id");
        auto role = text("author_role");
        auto messageBody = text("body");
        auto device = text("device_id");
        if (!owner)
            return sendError(res, 400, "owner_id is required.");
        Circle circle = circleOf(*caller);
        // A conversation is named by its owner's id, so posting needs that id among the owners of
        // the caller's circle.
        if (std::find(circle.owners.begin(), circle.owners.end(), *owner) == circle.owners.end())
            return sendError(res, 403, "You can't post to that conversation.");
        // Author and role come from the token; a body that claims otherwise is refused.
        std::string expectedRole = *owner == caller->userId ? "owner" : "partner";
        if (author && *author != caller->userId)
            return sendError(res, 403, "author_id must be the signed-in user.");
        if (role && *role != expectedRole)
            return sendError(res, 403,
                             "author_role must be \"" + expectedRole +
                                 "\" for you in this conversation.");
        if (!messageBody || trimmed(*messageBody).empty())
            return sendError(res, 400, "body must be a non-empty text.");
        // A message is text a person reads back: no control character but
        // tab, line feed and carriage return (nor a C1 control).
        if (!readableMessage(*messageBody))
            return sendError(res, 400,
                             "A message holds no control characters but tabs and line breaks.");
        if (messageBody->size() > kMaxMessageBytes)
            return sendError(res, 400, "body is too long.");
        // The device is looked up together with the conversation's owner, not the author: a
        // partner may name the owner's device but not one of their own. Without a device the query
        // is skipped and NULL is stored.
        if (device &&
            db_.query("SELECT 1 FROM devices WHERE id = ? AND owner_id = ?", {*device, *owner})
                .empty())
            return sendError(res, 400, "device_id must be a device of the conversation's owner.");
        // One account writes only so many messages an hour.
        if (!takeRate("messages", "user:" + caller->userId, kMessagesPerAuthor,
                      kMessageWindowSeconds))
            return sendError(res, 429, "Too many messages. Try again later.");

        std::string id = crypto::newUuid();
        db_.run("INSERT INTO messages(id, device_id, owner_id, author_id, author_role, body, "
                "created_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
                {id, device ? Value(*device) : Value(), *owner, caller->userId, expectedRole,
                 *messageBody, now()});
        if (!*representation) {
            res.status = 201;
            return;
        }
        // Reads the stored row back so that the answer has the selected columns in the same form
        // as a GET. It is an array even for one row.
        auto rows =
            db_.query("SELECT " + selectList(q.select) + " FROM messages WHERE id = ?", {id});
        sendJson(res, 201, Json::array({rowJson(q.select, rows.at(0))}));
    } catch (const BadRequest& e) {
        sendError(res, e.status, e.text);
    }
}

// Changes share_reports_with_circle on devices or avatar_path on profiles, and only in the
// caller's own rows. It collects the matching ids first, updates those, then reads them back if
// asked.
void Backend::restPatch(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    const Table* table = findTable(req.matches[1]);
    if (!table)
        return sendError(res, 404, "There is no table \"" + std::string(req.matches[1]) + "\".");
    std::string name = table->name;
    if (name != "devices" && name != "profiles")
        return sendError(res, 403, "Rows of " + name + " cannot be changed.");
    auto representation = wantsRepresentation(req);
    if (!representation)
        return sendError(res, 400, "Prefer takes return=representation or return=minimal.");
    if (!jsonContent(req))
        return sendError(res, 415, "Send the change as application/json.");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    if (body->empty())
        return sendError(res, 400, "The change names no column.");
    try {
        // With no filter the condition stays "1", so the change applies to each row the caller
        // owns in the table.
        Query q = parseQuery(*table, req.params, false);
        std::string sets;
        std::vector<Value> setParams;
        // Each key adds one "column = ?" to sets and one value to setParams, in step. The key
        // itself is joined into the SQL, which is allowed only because it has matched a listed
        // column and one of the two cases below.
        for (auto it = body->begin(); it != body->end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            if (!findColumn(*table, key))
                return sendError(res, 400, "Column " + name + "." + key + " does not exist.");
            if (name == "devices" && key == "share_reports_with_circle") {
                if (!v.is_boolean())
                    return sendError(res, 400, key + " takes true or false.");
                setParams.push_back(int64_t(v.get<bool>() ? 1 : 0));
            } else if (name == "profiles" && key == "avatar_path") {
                if (v.is_null()) {
                    setParams.push_back(Value());
                } else {
                    // A photo path must lie in the caller's own folder of the bucket.
                    std::string prefix = caller->userId + "/";
                    // The type is tested first, since reading a non-text value as a string would
                    // throw. The prefix ends in a slash, so the user u1 can't name u10/photo.jpg.
                    // Two dots in a row are refused anywhere, even inside a file name.
                    if (!v.is_string() || v.get<std::string>().rfind(prefix, 0) != 0 ||
                        v.get<std::string>().size() > 300 ||
                        v.get<std::string>().find("..") != std::string::npos)
                        return sendError(res, 400,
                                         "avatar_path must be null or a path in your own folder.");
                    setParams.push_back(v.get<std::string>());
                }
            } else {
                return sendError(res, 403, "Column " + name + "." + key + " cannot be changed.");
            }
            sets += std::string(sets.empty() ? "" : ", ") + key + " = ?";
        }
        // Only the caller's own rows change, whatever the filter names.
        std::string own = name == "devices" ? "owner_id = ?" : "id = ?";
        std::vector<Value> params{caller->userId};
        params.insert(params.end(), q.params.begin(), q.params.end());
        // The ids are fixed before the update because the change can alter what the filter tests.
        // With share_reports_with_circle=is.false and a change to true, the same filter would find
        // none of the changed rows afterwards.
        auto ids = db_.query("SELECT id FROM " + name + " WHERE " + own + " AND (" + q.where + ")",
                             params);
        std::vector<std::string> idList;
        for (const auto& r : ids)
            idList.push_back(*asText(r[0]));
        // Goes in last, to match the question mark after the SET list. If no row matched, the list
        // is empty, nothing is updated, and the answer is still 204 or an empty array.
        setParams.push_back(jsonArray(idList));
        db_.run("UPDATE " + name + " SET " + sets + " WHERE id IN (SELECT value FROM json_each(?))",
                setParams);
        if (!*representation) {
            res.status = 204;
            return;
        }
        auto rows = db_.query("SELECT " + selectList(q.select) + " FROM " + name +
                                  " WHERE id IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                              {jsonArray(idList)});
        Json out = Json::array();
        for (const auto& r : rows)
            out.push_back(rowJson(q.select, r));
        sendJson(res, 200, out);
    } catch (const BadRequest& e) {
        sendError(res, e.status, e.text);
    }
}

// Deletes nothing, whatever the table. The caller and the name are still checked first, so an
// unknown table gets 404 and a known one 403.
void Backend::restDelete(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    const Table* table = findTable(req.matches[1]);
    if (!table)
        return sendError(res, 404, "There is no table \"" + std::string(req.matches[1]) + "\".");
    sendError(res, 403, std::string("Rows of ") + table->name + " cannot be deleted.");
}

// Runs one of two named functions with a JSON object of arguments. Accepting an invitation needs a
// signed-in user; recording wins also works without one. Both answer 204 with no body.
void Backend::rpc(const Req& req, Res& res) {
    auto caller = authenticate(req, res, true);
    if (!caller)
        return;
    std::string function = req.matches[1];
    if (function != "record_cycle_wins" && function != "accept_circle_invitation")
        return sendError(res, 404, "There is no function \"" + function + "\".");
    if (!jsonContent(req))
        return sendError(res, 415, "Send the arguments as application/json.");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    if (function == "accept_circle_invitation") {
        // Only the named person, signed in, can say yes to a circle.
        if (!caller->signedIn)
            return sendError(res, 401, "Sign in first: this needs a user's access token.");
        for (auto it = body->begin(); it != body->end(); ++it)
            if (it.key() != "p_owner_id")
                return sendError(
                    res, 400, "accept_circle_invitation takes no argument \"" + it.key() + "\".");
        // A missing argument reads as null here, so the test below refuses it along with values of
        // the wrong type.
        const Json& owner = (*body)["p_owner_id"];
        if (!owner.is_string())
            return sendError(res, 400, "p_owner_id must name the circle's owner.");
        // The accepting person is the caller from the token, so nobody can accept on another's
        // behalf. False becomes a 404.
        if (!acceptInvitation(owner.get<std::string>(), caller->userId))
            return sendError(res, 404, "There is no invitation to that circle for you.");
        res.status = 204;
        return;
    }
    for (auto it = body->begin(); it != body->end(); ++it)
        if (it.key() != "p_platform" && it.key() != "p_wins")
            return sendError(res, 400, "record_cycle_wins takes no argument \"" + it.key() + "\".");
    static const std::vector<std::string> platforms = {"macos", "linux", "windows", "ios",
                                                       "android"};
    // The order matters: presence and type are tested before the value is read as a string for the
    // search.
    if (!body->contains("p_platform") || !(*body)["p_platform"].is_string() ||
        std::find(platforms.begin(), platforms.end(), (*body)["p_platform"].get<std::string>()) ==
            platforms.end())
        return sendError(res, 400, "p_platform must name a known platform.");
    const Json& wins = (*body)["p_wins"];
    // The integer test comes first, so 3.0 and "3" are refused before the range is looked at; 1
    // and 20 are both allowed.
    if (!wins.is_number_integer() || wins.get<int64_t>() < 1 || wins.get<int64_t>() > 20)
        return sendError(res, 400, "p_wins must be a whole number from 1 to 20.");
    // Counted per account, or per address when nobody is signed in.
    if (!takeRate("cycle_wins",
                  caller->signedIn ? "user:" + caller->userId : "address:" + req.remote_addr,
                  kCycleWinsPerCaller, kCycleWinsWindowSeconds))
        return sendError(res, 429, "Too many requests. Try again later.");
    // user_id is NULL when nobody is signed in, so a win is stored without the address it was
    // counted under.
    db_.run("INSERT INTO cycle_wins(user_id, platform, wins, created_at) VALUES(?, ?, ?, ?)",
            {caller->signedIn ? Value(caller->userId) : Value(),
             (*body)["p_platform"].get<std::string>(), wins.get<int64_t>(), now()});
    res.status = 204;
}

} // namespace backend
