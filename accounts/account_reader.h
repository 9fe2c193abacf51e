// Reading the account file line by line, for the scans and the rewrite.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "accounts/account_line.h"
#include "base/result.h"

namespace brenix {

// Calls `visit` with each line of the file, parsed, as ScanAccountFile. The bytes of an overlong line
// go to `spill` where one is given, as they are read, and the line is visited as damaged and overlong
// with no text.
Result<bool> ReadAccountLines(const std::string& path, const std::function<Status(const AccountLine&)>& visit,
                              const std::function<Status(std::string_view)>& spill);

} // namespace brenix
