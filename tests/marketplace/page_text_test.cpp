#include "marketplace/page_text.h"

#include <string>

#include <gtest/gtest.h>

namespace Quorvantine {
namespace BrickLink {
namespace {

TEST(PageTextTest, DecodesReferencesAndRemovesControlCharacters) {
    struct Case {
        const char* name;
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "Bricks & More", "Bricks & More"},
        {"named", "&lt;b&gt; &quot;x&quot; &amp;amp;", "<b> \"x\" &amp;"},
        {"decimal", "Bob&#39;s &#65;&#0066;", "Bob's AB"},
        {"hexadecimal", "&#x41;&#X42;&#xe9;&#x20AC;&#x1F600;",
         "AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"decoded control characters", "a&#0;b&#x1b;c&#127;d&#x85;e&#9;f&#10;g", "abcde\tfg"},
        {"raw control characters", std::string("a\0b\x1b[31mc\x07\r\nd\x7f\te", 16), "ab[31mcd\te"},
        {"UTF-8 C1 controls",
         "a\xC2\x85"
         "b\xC2\x9F"
         "c\xC2\xA0"
         "d\xC2\x7F",
         "abc\xC2\xA0"
         "d\xC2"},
        {"bytes of other encodings pass", "\xff\x80\xe9", "\xff\x80\xe9"},
        {"not references", "&nbsp; &amp &#; &#x; &#12a; &#x110000; &#xD800; &#99999999999; &",
         "&nbsp; &amp &#; &#x; &#12a; &#x110000; &#xD800; &#99999999999; &"},
        {"largest code point", "&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"cut at the end", "x&#6", "x&#6"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageText(c.raw), c.text);
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
