// Writes the thumbnail of each video given into a folder, as the job writes it, named after the
// video with ".bmp" added: for comparing the thumbnails of two builds byte for byte.
//
//   zelkar_write_thumbnails FOLDER VIDEO...
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "capture/CreateThumbnail.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER VIDEO...\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path video = argv[i];
        const std::string output = (folder / video.filename()).string() + ".bmp";
        CreateThumbnail(video.c_str(), output.c_str());
        std::printf("%s\n", output.c_str());
    }
    return 0;
}
