#include "tools/OutputSnapshot.h"

#include <sys/stat.h>

namespace zelkar::tools {

OutputSnapshot TakeOutputSnapshot(const std::string& path) {
    OutputSnapshot snapshot;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return snapshot;
    }
    snapshot.exists = true;
    snapshot.device = status.st_dev;
    snapshot.inode = status.st_ino;
    snapshot.size = status.st_size;
    snapshot.modifiedSec = status.st_mtim.tv_sec;
    snapshot.modifiedNsec = status.st_mtim.tv_nsec;
    snapshot.changedSec = status.st_ctim.tv_sec;
    snapshot.changedNsec = status.st_ctim.tv_nsec;
    return snapshot;
}

bool WasWrittenBetween(const OutputSnapshot& before, const OutputSnapshot& after) {
    if (!after.exists) {
        return false;
    }
    if (!before.exists) {
        return true;
    }
    return before.device != after.device || before.inode != after.inode ||
           before.size != after.size || before.modifiedSec != after.modifiedSec ||
           before.modifiedNsec != after.modifiedNsec || before.changedSec != after.changedSec ||
           before.changedNsec != after.changedNsec;
}

}  // namespace zelkar::tools
