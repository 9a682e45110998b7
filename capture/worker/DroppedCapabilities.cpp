#include "capture/worker/DroppedCapabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zelkar::capture {
namespace {

// The C library has no wrappers for capget and capset (libcap has); the kernel's own layout.
bool MayEmptyBoundingSet() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, sets) == 0 &&
           (sets[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
}

// Every capability the kernel knows, until it answers that it knows no more.
bool EmptyBoundingSet() {
    for (unsigned long capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0;
         ++capability) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            return false;
        }
    }
    return true;
}

// A kernel before 4.3 has no ambient set, and refuses the call as unknown.
bool ClearAmbientSet() {
    return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL;
}

bool ClearOwnSets() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

}  // namespace

bool DropCapabilities() {
    // The bounding set first: emptying it takes a capability that the last step gives up.
    return (!MayEmptyBoundingSet() || EmptyBoundingSet()) && ClearAmbientSet() && ClearOwnSets();
}

}  // namespace zelkar::capture
