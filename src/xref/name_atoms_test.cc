// The interning table under many threads: one number per text, one fold per name.
#include "xref/name_atoms.h"

#include "common/name_field.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The i-th name of a set where names come in three forms that differ only in case, and
// where two names differ only past their eighth byte (the fold bytes are read eight at once).
std::string form(int i, int variant) {
    std::string text = "procedure_name_" + std::to_string(i / 3) + "()";
    if (variant == 1)
        text[0] = 'P';
    if (variant == 2)
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(NameAtoms, SameTextFromManyThreadsGetsOneNumberAndEqualNamesOneFold) {
    constexpr int THREADS = 16;
    constexpr int NAMES = 3000;
    name_atoms atoms;
    std::vector<std::vector<name_atom>> seen(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&atoms, &seen, t] {
            // Each thread goes its own way through the names, so that they race on every one.
            for (int k = 0; k < NAMES; ++k) {
                const int i = (k * 7 + t * 131) % NAMES;
                seen[t].push_back(intern_name(atoms, form(i, (i + t) % 3)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::map<std::string, std::uint32_t> id_of;      // text -> its number
    std::map<std::string, std::uint32_t> fold_of;    // lowercased text -> its fold
    std::map<std::uint32_t, std::string> text_of;    // number -> text
    std::map<std::uint32_t, std::string> fold_owner; // fold -> lowercased text
    for (const std::vector<name_atom>& atoms_seen : seen) {
        for (const name_atom& atom : atoms_seen) {
            const std::string text(atom.text);
            std::string folded = text;
            lowercase_name(folded);
            const auto [id, new_text] = id_of.emplace(text, atom.id);
            EXPECT_EQ(id->second, atom.id) << text;
            const auto [owner, new_number] = text_of.emplace(atom.id, text);
            EXPECT_EQ(owner->second, text) << atom.id;
            const auto [fold, new_fold] = fold_of.emplace(folded, atom.fold);
            EXPECT_EQ(fold->second, atom.fold) << text;
            const auto [named, new_owner] = fold_owner.emplace(atom.fold, folded);
            EXPECT_EQ(named->second, folded) << atom.fold;
        }
    }
    // Every form was met, and each fold is the number of one of its forms.
    EXPECT_EQ(static_cast<std::size_t>(NAMES / 3), fold_of.size());
    for (const auto& [folded, fold] : fold_of) {
        ASSERT_TRUE(text_of.contains(fold)) << folded;
        std::string owner = text_of[fold];
        lowercase_name(owner);
        EXPECT_EQ(folded, owner);
    }
    // Asked again on this thread: the same answers.
    for (const auto& [text, id] : id_of)
        EXPECT_EQ(id, intern_name(atoms, text).id);
}

TEST(NameAtoms, TextsOfOneFoldOnlyShareIt) {
    name_atoms atoms;
    const name_atom a = intern_name(atoms, "Init()");
    const name_atom b = intern_name(atoms, "INIT()");
    const name_atom c = intern_name(atoms, "init");
    const name_atom empty = intern_name(atoms, "");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.fold, b.fold);
    EXPECT_EQ(a.id, a.fold); // the first form interned
    EXPECT_NE(a.fold, c.fold);
    EXPECT_EQ("INIT()", b.text);
    EXPECT_EQ(empty.id, intern_name(atoms, "").id);
    EXPECT_TRUE(intern_name(atoms, "").text.empty());
}

} // namespace
