/*
 * Feeds short texts to IniFile::parse and looks at the one value the cases care about, base_url in
 * the section updater. A text is either refused as a whole, and parse returns an empty optional,
 * or accepted and then read through get. Keys are found whatever their case, while section names
 * must match to the letter.
 */
#include <gtest/gtest.h>

#include "corvath/core/base/ini.h"

using corvath::core::IniFile;

namespace {

struct IniCase {
    const char* name;
    const char* text;
    const char* base_url;  // nullptr: the whole file is refused
};

}  // namespace

TEST(IniFile, ReadsOrRefusesFiles) {
    // A continuation line loses its indent but keeps its line break: "a\n  b" reads as "a\nb", and
    // a value that starts on the second line begins with "\n". Keys that differ in case alone
    // count as duplicates.
    const IniCase cases[] = {
        {"plain", "[updater]\nbase_url = http://a/\n", "http://a/"},
        {"crlf and colon", "[updater]\r\nbase_url: http://a\r\n", "http://a"},
        {"key in capitals", "[updater]\nBASE_URL=http://a\n", "http://a"},
        {"comment lines", "; top\n[updater]\n  # note\nbase_url=x\n", "x"},
        {"comment char behind value", "[updater]\nbase_url = http://a # b ; c\n",
         "http://a # b ; c"},
        {"quotes kept", "[updater]\nbase_url = \"x\"\n", "\"x\""},
        {"continuation", "[updater]\nbase_url = a\n  b\n", "a\nb"},
        {"continuation starts value", "[updater]\nbase_url =\n  http://a\n", "\nhttp://a"},
        {"blank inside continuation", "[updater]\nbase_url = a\n\n  b\n", "a\n\nb"},
        {"double percent", "[updater]\nbase_url = a%%20b\n", "a%20b"},
        {"other sections", "[other]\nx=1\n[updater]\nbase_url=y\n", "y"},
        {"byte-order mark", "\xEF\xBB\xBF[updater]\nbase_url=x\n", nullptr},
        {"not utf-8", "[updater]\nbase_url=\xff\n", nullptr},
        {"single percent", "[updater]\nbase_url = a%20b\n", nullptr},
        {"interpolation", "[updater]\nbase_url = %(x)s\n", nullptr},
        {"duplicate key", "[updater]\nbase_url=a\nBase_Url=b\n", nullptr},
        {"duplicate section", "[updater]\nbase_url=a\n[updater]\nx=b\n", nullptr},
        {"line before section", "base_url=a\n[updater]\n", nullptr},
        {"line without separator", "[updater]\nbase_url\n", nullptr},
        {"empty key", "[updater]\n=x\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ini = IniFile::parse(c.text);
        if (!c.base_url) {
            EXPECT_FALSE(ini.has_value());
            continue;
        }
        // Stops here on a refused text, because the next line dereferences the optional.
        ASSERT_TRUE(ini.has_value());
        EXPECT_EQ(ini->get("updater", "base_url").value_or("<missing>"), c.base_url);
    }
}

TEST(IniFile, SectionNamesMatchExactly) {
    // These texts parse without error; only the lookup misses. The spaces in "[ updater ]" stay
    // part of the name.
    for (const char* header : {"[Updater]", "[ updater ]", "[UPDATER]"}) {
        SCOPED_TRACE(header);
        auto ini = IniFile::parse(std::string(header) + "\nbase_url=x\n");
        ASSERT_TRUE(ini.has_value());
        EXPECT_FALSE(ini->get("updater", "base_url").has_value());
    }
}
