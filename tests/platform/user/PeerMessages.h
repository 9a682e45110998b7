// The messages the test peer's window answers, shared by the peer and the tests.
#pragma once

#include "platform/user/user.h"

namespace zelkar::test::peer {

constexpr UINT kQueryCopyCount = WM_USER + 1;    // -> WM_COPYDATA messages handled so far
constexpr UINT kQueryLastSize = WM_USER + 2;     // -> cbData of the last WM_COPYDATA
constexpr UINT kOpenBox = WM_USER + 3;           // opens kBoxCaption; -> the box's answer
constexpr UINT kQueryBoxResult = WM_USER + 4;    // -> the answer of the last box
constexpr UINT kQueryPostedCount = WM_USER + 5;  // -> kPostedPing messages taken so far
constexpr UINT kPostedPing = WM_USER + 6;        // posted, wParam counting 0, 1, 2, ...
constexpr UINT kQueryPingOrder = WM_USER + 7;    // -> 1 while every ping came in order
constexpr UINT kDieNow = WM_USER + 8;            // the peer ends at once, without answering
constexpr UINT kQueryBadBlocks = WM_USER + 9;    // -> blocks whose copy was not as promised
constexpr UINT kExitNow = WM_USER + 10;          // the peer calls exit(5), its window still there
constexpr UINT kBusyFor = WM_USER + 11;          // sleeps wParam ms, then answers 1
// Posted: the peer takes every descriptor it may still open, prints "hogged", and gives them
// back after wParam ms.
constexpr UINT kHogDescriptors = WM_USER + 12;
// The peer titles its window with wParam letters "t" (no other process may set its title).
constexpr UINT kRetitle = WM_USER + 13;

constexpr int kTextControlId = 100;
constexpr const char* kControlText = "Peer control text";
constexpr const char* kBoxCaption = "Peer Box";
constexpr const char* kBoxText = "Peer box text.";
constexpr const char* kAboutItem = "&About Zelkar...";
constexpr UINT kAboutCommand = 0x0010;

// The answer of the peer to a WM_COPYDATA block: an FNV-1a hash of dwData and the bytes, so a
// reply proves the handler ran on exactly these bytes.
inline LRESULT BlockDigest(ULONG_PTR dwData, const void* data, DWORD size) {
    std::uint64_t hash = 1469598103934665603ull ^ dwData;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (DWORD i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return static_cast<LRESULT>(hash & 0x7FFFFFFFFFFFFFFFull);
}

}  // namespace zelkar::test::peer
