#include "gui/record_folder.h"

#include "common/path.h"

// Windows paths hold no quotation mark, so quoting them is enough.
std::string explorerArgs(const std::string& recordPath, bool recordExists) {
    if (recordExists) return "/select,\"" + recordPath + "\"";
    return "\"" + parentPath(recordPath) + "\"";
}
