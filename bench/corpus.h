// Synthetic DOS applications for the benchmarks: the same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class corpus_shape {
    wide,  // a menu tree: main plays a few menus, each menu plays a few more
    chain, // main plays menu00001 ... menuNNNNN, in ascending order
    deep,  // main plays menu00001, and each menu plays the next
};

struct corpus_options {
    corpus_shape shape = corpus_shape::wide;
    int scripts = 1000; // menu scripts; main, the libraries and the spare scripts come on top
    int lines = 0;      // lines of a menu script; 0 takes the shape's default
    std::uint64_t seed = 1;
};

struct corpus_file {
    std::string file_name; // as written to disk: some are upper case
    std::string bytes;     // CR LF lines, some ended by Ctrl-Z
    int lines = 0;
};

// The lines of a menu script when the options leave it open: 200 for wide and deep, 20 for
// chain, whose main alone has a line per menu.
int default_lines(corpus_shape shape);

// Every file of the application: main.sc, the menus, the libraries they read, and a few
// spare scripts that nothing plays. Calls it once per file, in a fixed order.
template <typename Emit> void for_each_corpus_file(const corpus_options& options, Emit emit);

// One file of the application by number: 0 is main, 1 ... scripts the menus, then the
// libraries, then the spare scripts. corpus_file_count tells how many there are.
corpus_file make_corpus_file(const corpus_options& options, int number);
int corpus_file_count(const corpus_options& options);

template <typename Emit> void for_each_corpus_file(const corpus_options& options, Emit emit) {
    const int count = corpus_file_count(options);
    for (int number = 0; number < count; ++number)
        emit(make_corpus_file(options, number));
}
