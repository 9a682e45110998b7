#include "capture/decode/CaptureWorkspace.h"

#include <malloc.h>

CaptureWorkspace& CaptureWorkspace::OfThisProcess() {
    // Made on first use and never destroyed: the process may still capture while other objects
    // of static duration are being destroyed.
    static CaptureWorkspace* const workspace = new CaptureWorkspace();
    return *workspace;
}

CaptureWorkspace::CaptureWorkspace() {
    KeepFreedMemory();
}

// glibc gives blocks of 128 KB and more their own mapping, unmapped again when freed, and trims
// the heap's free top beyond 128 KB: every request would fault its pictures' memory in anew.
// Its thresholds adapt upwards to the blocks it sees freed, but the trimming still returns the
// top of the heap after each request. The block limit is glibc's largest on 64-bit systems; a
// picture plane above it (beyond 5K x 5K) keeps its own mapping.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, kKeptBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}
