// The program's data items: comma-separated text items in lines, read one after the other.
#include <string>

#include "services/run_time.h"

namespace brenix {
std::string ReadDataItem(CallSite site) {
    RunContext& context = Context();
    const auto& lines = context.dataLines;
    if (context.dataLine >= lines.size()) RaiseError(RunError::OutOfData, site);

    const std::string_view line = lines[context.dataLine];
    size_t start = context.dataOffset;
    while (start < line.size() && line[start] == ' ')
        ++start;
    const size_t comma = line.find(',', start);
    const size_t end = comma == std::string_view::npos ? line.size() : comma;
    std::string_view item = line.substr(start, end - start);
    while (!item.empty() && item.back() == ' ')
        item.remove_suffix(1);

    // After a comma there is always one more item, if only an empty one.
    if (comma == std::string_view::npos) {
        ++context.dataLine;
        context.dataOffset = 0;
    } else {
        context.dataOffset = comma + 1;
    }
    return std::string(item);
}

void RestoreData() {
    RunContext& context = Context();
    context.dataLine = 0;
    context.dataOffset = 0;
}

} // namespace brenix
