// What a capture process sets up once and keeps: the conversions' contexts and band buffers, a
// helper thread that shares the conversion and shrinking of the picture, and the memory that
// captures free, which the allocator keeps instead of returning it to the system (a 4K request
// frees tens of MB; taking them back from the system costs a page fault per 4 KB, more than the
// rest of a 1080p request). A process that captures for itself keeps them from one request to
// the next; a capture worker, which serves one request, sets them up before its request comes.
// What is kept is bounded; see KeepFreedMemory.
#pragma once

#include "capture/decode/HelperThread.h"
#include "capture/colour/RgbConversion.h"

class CaptureWorkspace {
public:
    // The workspace of this process, made at its first use (which also calls KeepFreedMemory).
    static CaptureWorkspace& OfThisProcess();

    CaptureWorkspace(const CaptureWorkspace&) = delete;
    CaptureWorkspace& operator=(const CaptureWorkspace&) = delete;

    RgbConversion& Conversion() { return m_conversion; }
    RgbConversion& HelperConversion() { return m_helperConversion; }
    HelperThread& Helper() { return m_helper; }

private:
    CaptureWorkspace();

    RgbConversion m_conversion;
    RgbConversion m_helperConversion;
    HelperThread m_helper;
};

// The allocator's settings for keeping freed memory: blocks up to kKeptBlockBytes come from the
// heap, which keeps them when they are freed, and the heap gives memory back to the system only
// when more than kKeptFreeBytes lie free at its top. A 4K HEVC request takes about 80 MB (the
// decoder's tables and pictures), which must stay below the latter to be kept.
constexpr int kKeptBlockBytes = 32 << 20;
constexpr int kKeptFreeBytes = 128 << 20;

// Sets this process's allocator to keep freed memory within those bounds. Safe to call again.
void KeepFreedMemory();
