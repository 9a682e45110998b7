// Between Windows code page numbers and the character set names of the C library's iconv.
#pragma once

#include <optional>
#include <string>

#include "platform/base/windef.h"

namespace zelkar::platform {

// The iconv name of a code page, e.g. 1252 -> "CP1252", 65001 -> "UTF-8".
std::string CharsetOfCodePage(UINT codePage);

// The code page of a locale's character set name (case and punctuation ignored, so "UTF-8",
// "utf8" and "UTF8" agree); nothing for an empty or unknown name.
std::optional<UINT> CodePageOfCharset(const std::string& charset);

}  // namespace zelkar::platform
