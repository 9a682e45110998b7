// How much heap the next worker warms, learnt from the requests served before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <vector>

#include "capture/worker/WarmHeapSize.h"

namespace zelkar::capture {
namespace {

// Sizes below are whole MiB, so each expected value can be read as after minus shared in MiB.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A request as the helper saw its worker: anonymous memory before and after, the template's.
struct Served {
    // Anonymous memory of the worker before it served the request, in bytes.
    std::size_t before;
    std::size_t after;
    std::size_t shared;
};

// The expected values trace as: grew100 keeps 110 - 8 = 102 MiB; a later, smaller growth replaces
// it with 30 - 8 = 22 MiB; only the fourth quiet request in a row cuts a quarter, 102 - 25.5 =
// 76.5 MiB.
TEST(WarmHeapSize, FollowsTheRequestsThatGrowAndShrinksSlowlyAfterQuietOnes) {
    const Served grew100{10 * kMiB, 110 * kMiB, 8 * kMiB};
    const Served quiet{110 * kMiB, 110 * kMiB, 8 * kMiB};
    struct Case {
        const char* name;
        std::vector<Served> requests;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"nothing served yet", {}, 0},
        {"a request that grew: what it took beyond the template's", {grew100}, 102 * kMiB},
        {"growth of a block or less teaches nothing", {{10 * kMiB, 11 * kMiB, 0}}, 0},
        {"a smaller request that still grew sets it lower",
         {grew100, {10 * kMiB, 30 * kMiB, 8 * kMiB}},
         22 * kMiB},
        {"three quiet requests keep it", {grew100, quiet, quiet, quiet}, 102 * kMiB},
        {"the fourth quiet one takes a quarter",
         {grew100, quiet, quiet, quiet, quiet},
         102 * kMiB - 102 * kMiB / 4},
        {"a request that grows starts the count again",
         {grew100, quiet, quiet, quiet, grew100, quiet, quiet, quiet},
         102 * kMiB},
        {"a worker smaller than the template warms nothing", {{0, 4 * kMiB, 8 * kMiB}}, 0},
    };
    for (const Case& c : cases) {
        // A new WarmHeapSize for each case, so nothing learnt in one case carries into the next.
        WarmHeapSize size;
        for (const Served& served : c.requests) {
            size.Learn(served.before, served.after, served.shared);
        }
        EXPECT_EQ(size.Bytes(), c.bytes) << c.name;
    }
}

TEST(WarmHeapSize, ReadsTheAnonymousMemoryOfALiveProcessOnly) {
    EXPECT_GT(AnonymousBytesOf(::getpid()), 0U);
    // Pid -1 names no process, so 0 is expected.
    EXPECT_EQ(AnonymousBytesOf(-1), 0U);
}

}  // namespace
}  // namespace zelkar::capture
