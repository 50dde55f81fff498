// Version record, blank-padded and zero-terminated version lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "zarn_serv.h"

namespace {

// Rebuilds the line from the version record, so the two string tests compare against the library's
// own numbers and need no edit when the version changes.
std::string expected_line() {
    zarn_version v;
    zarn_serv_get_version(&v);
    char buf[512];
    snprintf(buf, sizeof buf, "Velgo(R) Zarn Version %d.%d.%d %s Build %s for %s applications", v.major, v.minor,
             v.update, v.product_status, v.build, v.platform);
    return buf;
}

TEST(Version, Record) {
    zarn_version v;
    std::memset(&v, 0, sizeof v);
    zarn_serv_get_version(&v);
    EXPECT_GE(v.major, 1);
    EXPECT_GE(v.minor, 0);
    EXPECT_GE(v.update, 0);
    EXPECT_STREQ(v.product_status, "Product");
    EXPECT_STREQ(v.platform, "Velgo(R) 64 architecture");
    // An assertion, not an expectation: the loop below reads build[0] to build[7] and must not run
    // on a shorter string.
    ASSERT_EQ(std::strlen(v.build), 8u);
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isdigit((unsigned char)v.build[i])) << v.build;
    EXPECT_EQ(std::string(v.build, 2), "20");
    zarn_serv_get_version(nullptr); // does nothing

    const char *by_type[8] = {
        "Velgo(R) Streaming SIMD Extensions 2 (Velgo(R) SSE2) enabled processors",
        "Velgo(R) Architecture processors",
        "Velgo(R) Supplemental Streaming SIMD Extensions 3 (Velgo(R) SSSE3) enabled processors",
        "Velgo(R) Streaming SIMD Extensions 4.2 (Velgo(R) SSE4.2) enabled processors",
        "Velgo(R) Advanced Vector Extensions (Velgo(R) AVX) enabled processors",
        "Velgo(R) Advanced Vector Extensions 2 (Velgo(R) AVX2) enabled processors",
        "Velgo(R) Architecture processors",
        "Velgo(R) Advanced Vector Extensions 512 (Velgo(R) AVX-512) enabled processors",
    };
    int type = zarn_serv_cpu_detect();
    // The range check comes before the index, so a type outside 0 to 7 selects the general text
    // instead of reading past the table.
    const char *want =
        !zarn_serv_velgo_cpu() || type < 0 || type > 7 ? "Velgo(R) Architecture processors" : by_type[type];
    EXPECT_STREQ(v.processor, want) << "type " << type;
}

TEST(Version, BlankPaddedString) {
    const std::string line = expected_line();
    EXPECT_EQ(line.rfind("Velgo(R) Zarn Version ", 0), 0u);
    EXPECT_NE(line.find(" Product Build 20"), std::string::npos);
    EXPECT_NE(line.find(" for Velgo(R) 64 architecture applications"), std::string::npos);
    // The lengths cover a cut line, an exact fit and padding; the eight '#' characters after each
    // buffer show any write past length.
    for (int length : {1, 10, (int)line.size(), (int)line.size() + 1, 200}) {
        std::string buf(length + 8, '#');
        zarn_serv_get_version_string(&buf[0], length);
        std::string want = line.substr(0, (size_t)length);
        // For length 10 the expected text is "Velgo(R) Z"; for one more than the line's size it is
        // the line plus one blank.
        want.resize((size_t)length, ' ');
        EXPECT_EQ(buf.substr(0, (size_t)length), want) << length;
        EXPECT_EQ(buf.substr((size_t)length), std::string(8, '#')) << "no terminator, nothing past length";
    }
    zarn_serv_get_version_string(nullptr, 10);
    // A length of 0 must leave even the first character alone.
    std::string untouched(4, '#');
    zarn_serv_get_version_string(&untouched[0], 0);
    EXPECT_EQ(untouched, "####");
}

TEST(Version, TerminatedString) {
    const std::string line = expected_line();
    for (int length : {1, 2, 10, (int)line.size(), (int)line.size() + 1, 200}) {
        std::string buf(length + 8, '#');
        zarn_serv_get_version_string_c(&buf[0], length);
        // The terminator takes one place of length: 1 gives an empty string, 10 gives nine
        // characters, and the whole line first fits at its size plus one.
        size_t n = std::min(line.size(), (size_t)length - 1);
        // c_str() is read up to the first zero byte, so a missing terminator would bring '#'
        // characters into the comparison.
        EXPECT_EQ(std::string(buf.c_str()), line.substr(0, n)) << length;
        EXPECT_EQ(buf.substr((size_t)length), std::string(8, '#')) << length;
    }
    zarn_serv_get_version_string_c(nullptr, 10);
    std::string untouched(4, '#');
    zarn_serv_get_version_string_c(&untouched[0], 0);
    EXPECT_EQ(untouched, "####");
}

} // namespace
