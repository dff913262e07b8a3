// Tables of cases in Tests/BackendCases/*.json, which this suite and the
// hosted backend's tests (supabase/tests/cases.js) both run, so that the two
// backends give the same answers.
#pragma once

#include "BackendProcess.h"

#include <string>

namespace backendtest {

// The table Tests/BackendCases/<name>.json.
Json loadCases(const std::string& name);

// A text of a table: a string as it is, or {"repeat", "times", "before"?,
// "after"?} for a long one.
std::string caseText(const Json& text);

} // namespace backendtest
