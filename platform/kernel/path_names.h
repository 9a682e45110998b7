// A path's parts, and where a name leads through symbolic links.
#pragma once

#include <string>

namespace zelkar::platform {

// The folder part of `path`: "." for a bare name, "/" for a name in the root folder.
std::string FolderOf(const std::string& path);

// The last part of `path`, after its last "/".
std::string BaseNameOf(const std::string& path);

// The name that `path` leads to when every symbolic link at its end is followed, as an open of
// the name would follow them; a link to nothing yet leads to the name it holds.
std::string FileTheNameLeadsTo(std::string path);

}  // namespace zelkar::platform
