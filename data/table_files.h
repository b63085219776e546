#pragma once
// Whole table files moved as the engine moves them: through its file system, so a
// failure anywhere is reported and a test can cause one.

#include <string>

namespace data {

// Renames `fromHost` to `toHost` (replacing it) and makes the new name durable.
// False with the reason when either step fails; the rename may then have happened.
bool moveTableFile(const std::string& fromHost, const std::string& toHost, std::string& error);
// Removes a table file if it is there; false when it is there and stays.
bool removeTableFile(const std::string& host);

}  // namespace data
