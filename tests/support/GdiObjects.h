// The drawing objects the process holds, for tests that check that a call gives back every
// context and bitmap it made, on its failures as well.
#pragma once

#include <cstddef>

#include "platform/gdi/object_table.h"

namespace zelkar::test {

inline std::size_t LiveGdiObjects() {
    zelkar::gdi::ObjectTable& table = zelkar::gdi::ObjectTable::Instance();
    const auto lock = table.Lock();
    return table.LiveObjects();
}

}  // namespace zelkar::test
