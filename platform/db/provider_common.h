// Pieces the providers share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"

namespace platform::db {

// Gives the output, input-output and return-value parameters their values from the last row of the last
// result (columns matched by name; a return value also by "RETURN_VALUE", else 0). Parameters whose column is
// missing keep what they hold. Does nothing when there is no row.
void outputsFromFinalRow(const std::vector<ResultTable>& results, std::vector<BoundParameter>& params,
                         bool returnValueDefaultsToZero);

// An identifier in double quotes, inner quotes doubled (SQLite, PostgreSQL and SQL Server with QUOTED_IDENTIFIER).
std::string quoteDoubleQuoted(const std::string& name);

// The name without a leading '@', ':' or '$'.
std::string bareName(const std::string& name);

}  // namespace platform::db
