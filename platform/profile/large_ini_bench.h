// The large settings file of the benchmarks: some 3 MB of a modder's
// hand-added sections and keys, then `tail` (the game's own sections, so that
// they come late in the file), written as QEL.INI in a private folder that
// goes with the object.
#pragma once

#include "cmake/bench/bench_smoke.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct LargeIniFile {
    std::string root, ini;
    size_t bytes = 0;
    explicit LargeIniFile(const std::string& tail) {
        char tmpl[] = "/tmp/qelinibenchXXXXXX";
        root = mkdtemp(tmpl);
        ini = root + "/QEL.INI";
        std::string text;
        for (int s = 0; text.size() < qelbench::sized<size_t>(3u * 1024 * 1024, 64u * 1024); ++s) {
            text += "; notes of a modder, section " + std::to_string(s) + "\r\n[Extra" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                text += "extra_key_" + std::to_string(k) + " = some value of a hand-added key " + std::to_string(k) + "\r\n";
        }
        text += tail;
        bytes = text.size();
        FILE* f = std::fopen(ini.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ~LargeIniFile() { std::filesystem::remove_all(root); }
    // A fresh copy of the file in its place (a new inode), so no pass of a
    // benchmark profits from a parse cached by the one before.
    void vRenew() const {
        std::filesystem::copy_file(ini, ini + ".copy", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(ini + ".copy", ini);
    }
};
