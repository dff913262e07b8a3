/*
 * Reads a table of test cases from the directory fixed at build time and expands its short form
 * for long texts, throwing when the table cannot be used.
 */
#include "Cases.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace backendtest {

Json loadCases(const std::string& name) {
    const std::string path = std::string(STEWARD_BACKEND_CASES) + "/" + name + ".json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON becomes a discarded value, which is not an object and so
    // reaches the throw below.
    Json table = Json::parse(text.str(), nullptr, false);
    if (!in || !table.is_object())
        throw std::runtime_error("cannot read the table of cases " + path);
    return table;
}

std::string caseText(const Json& text) {
    if (text.is_string())
        return text.get<std::string>();
    // {"repeat": "ab", "times": 3, "after": "c"} gives "abababc".
    std::string out = text.value("before", "");
    for (int i = 0; i < text.at("times").get<int>(); ++i)
        out += text.at("repeat").get<std::string>();
    return out + text.value("after", "");
}

} // namespace backendtest
