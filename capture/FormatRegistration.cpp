#include "capture/FormatRegistration.h"

namespace {

// Only the main thread captures, one request at a time, so the flag needs no lock.
bool g_bFormatsRegistered = false;

}  // namespace

void RegisterFormatsOnce() {
    if (g_bFormatsRegistered) {
        return;
    }
    // Nothing to call: av_register_all() is gone, and FFmpeg registers everything when it loads.
    g_bFormatsRegistered = true;
}
