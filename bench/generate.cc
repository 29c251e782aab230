// Writes a synthetic application into a folder, for timing kobril on it.
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Reads the arguments, creates the folder and writes each corpus file as soon as it is made, so
// only one is held in memory at a time. The totals go to standard output only when every file was
// written. Wrong arguments exit with 2, and a folder or file that can't be written gives 1.
static void usage() {
    std::fprintf(stderr, "usage: generate wide|chain|deep SCRIPTS DIR [--seed N] [--lines N]\n"
                         "  Writes DIR/main.sc and the scripts it reaches, as DOS text. The same\n"
                         "  arguments always give the same bytes. Prints: files, bytes, lines.\n");
    std::exit(2);
}

// The whole text must be a number: an empty text, "12x" and "-1" all end in usage(), which exits.
static long number_argument(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0)
        usage();
    return value;
}

int main(int argc, char** argv) {
    if (argc < 4)
        usage();
    corpus_options options;
    if (std::strcmp(argv[1], "wide") == 0)
        options.shape = corpus_shape::wide;
    else if (std::strcmp(argv[1], "chain") == 0)
        options.shape = corpus_shape::chain;
    else if (std::strcmp(argv[1], "deep") == 0)
        options.shape = corpus_shape::deep;
    else
        usage();
    options.scripts = static_cast<int>(number_argument(argv[2]));
    const std::filesystem::path dir = argv[3];
    for (int i = 4; i < argc; ++i) {
        // An option without a value after it falls through to usage().
        if (i + 1 < argc && std::strcmp(argv[i], "--seed") == 0)
            options.seed = static_cast<std::uint64_t>(number_argument(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--lines") == 0)
            options.lines = static_cast<int>(number_argument(argv[++i]));
        else
            usage();
    }

    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "generate: %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    long files = 0;
    long long bytes = 0;
    long long lines = 0;
    bool failed = false;
    for_each_corpus_file(options, [&](const corpus_file& file) {
        // The loop can't be stopped from here, so after a failure the remaining files are made but
        // not written.
        if (failed)
            return;
        const std::filesystem::path path = dir / file.file_name;
        // Binary mode keeps the CR LF pairs and the Ctrl-Z as they are.
        FILE* out = std::fopen(path.c_str(), "wb");
        bool written = out != nullptr;
        if (written) {
            written =
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
            // fclose stands first so that the file is closed even after a short write. Its result
            // counts because buffered data may fail to reach the disk only then.
            written = std::fclose(out) == 0 && written;
        }
        if (!written) {
            std::perror(path.c_str());
            failed = true;
            return;
        }
        ++files;
        bytes += static_cast<long long>(file.bytes.size());
        lines += file.lines;
    });
    if (failed)
        return 1;
    std::printf("%ld %lld %lld\n", files, bytes, lines);
    return 0;
}
