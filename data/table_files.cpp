/*
 * The move syncs the target's folder only after the rename succeeds; removal also counts a file
 * that was already absent as success.
 */
#include "data/table_files.h"

#include "platform/xbase/data_file.h"

namespace data {

bool moveTableFile(const std::string& fromHost, const std::string& toHost, std::string& error) {
    return platform::xbase::renameFile(fromHost, toHost, error) &&
           platform::xbase::syncFolder(toHost, error);
}

bool removeTableFile(const std::string& host) {
    return platform::xbase::removeFile(host) || !platform::xbase::fileExists(host);
}

}  // namespace data
