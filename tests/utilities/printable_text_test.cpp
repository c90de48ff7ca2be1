#include "utilities/printable_text.h"

#include <string>

#include <gtest/gtest.h>

namespace Utilities {
namespace {

TEST(PrintableTextTest, DropsControlCharactersAndKeepsEverythingElse) {
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"Bricks & Co", "Bricks & Co"},
        {"tab\tkept", "tab\tkept"},
        {"line\r\nends", "lineends"},
        {std::string("nul\0cut", 7), "nulcut"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"del\x7f", "del"},
        {"C1 \xc2\x85next \xc2\x9b"
         "1m",
         "C1 next 1m"},
        {"UTF-8 \xc3\xa9 \xc2\xa3 \xe2\x82\xac", "UTF-8 \xc3\xa9 \xc2\xa3 \xe2\x82\xac"},
        {"lone \xc2", "lone \xc2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.raw), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace Utilities
