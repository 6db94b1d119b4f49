// Editing a saved world's text in tests: the first occurrence of a piece
// replaced, and a test failure naming it when it is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
