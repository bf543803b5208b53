// Build-time tool: packs the emoji drawings into the deflate ZIP archive
// the emoji store reads, in the order of the arguments.
//   vexa_emoji_pack <archive> <file>...
#include <zip.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s archive file...\n", argv[0]);
        return 2;
    }
    std::remove(argv[1]);
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot create %s (%d)\n", argv[1], error);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (!source) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            zip_discard(archive);
            return 1;
        }
        const zip_int64_t at = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (at < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return 1;
        }
        zip_set_file_compression(archive, zip_uint64_t(at), ZIP_CM_DEFLATE, 9);
        // A fixed time, so the archive is the same on every build.
        zip_file_set_mtime(archive, zip_uint64_t(at), 315532800, 0);
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
