/*
 * Covers the line-based reading and writing of TOML text on three levels: cutting a document into
 * sections, reading entries within a section, and converting single values. The reader is
 * forgiving, so unfinished strings and arrays run on to the end instead of failing. Sections and
 * raw entries keep their original text, which lets a caller put back what it did not change.
 * Strings written by the quoting function are fed to the reader to show that the two agree.
 */
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <gtest/gtest.h>

namespace zendrova {

// GoogleTest finds this printer by the type of its argument, so it has to stand in the namespace
// of the section type; inside the unnamed namespace below it would not be found.
void PrintTo(const TOMLSection& section, std::ostream* out) {
    *out << "{";
    // Text before the first header has no path at all, which is printed differently from a header
    // with an empty path such as [].
    if (section.path) {
        for (const auto& part : *section.path) {
            *out << "<" << part << ">";
        }
    } else {
        *out << "(leading)";
    }
    *out << " " << ::testing::PrintToString(section.text) << "}";
}

namespace {

using Path = std::optional<std::vector<std::string>>;
const Path leading = std::nullopt;
Path path(std::initializer_list<std::string> parts) { return std::vector<std::string>(parts); }

std::string joined(const std::vector<TOMLSection>& sections) {
    std::string text;
    for (const auto& section : sections) {
        text += section.text;
    }
    return text;
}

TEST(TOMLSectionScanner, CutsDocumentsIntoSectionsThatJoinBack) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<TOMLSection> expected;
    };
    // A line starting with a bracket is a header only when no array or multi-line string is open,
    // so the scanner has to carry that state from line to line. Quotes and comments matter as
    // well: in k = "[" # [ neither bracket opens an array. Blank lines belong to the section above
    // them, and line endings are kept as they are.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one line feed", "\n", {{leading, "\n"}}},
        {"no final line feed", "a = 1\n[[peer]]\nname = \"x\"",
         {{leading, "a = 1\n"}, {path({"peer"}), "[[peer]]\nname = \"x\""}}},
        {"blank lines kept with their section", "[[peer]]\n\n\n[other]\n\n",
         {{path({"peer"}), "[[peer]]\n\n\n"}, {path({"other"}), "[other]\n\n"}}},
        {"header first", "[[peer]]\nname = 'a'\n", {{path({"peer"}), "[[peer]]\nname = 'a'\n"}}},
        {"array spanning lines",
         "[[peer]]\nexpose_ports = [\n  \"80\",\n[not, a, header]\n]\n[x]\n",
         {{path({"peer"}), "[[peer]]\nexpose_ports = [\n  \"80\",\n[not, a, header]\n]\n"}, {path({"x"}), "[x]\n"}}},
        {"brackets inside strings do not open arrays", "[a]\nk = \"[\" # [\n[b]\n",
         {{path({"a"}), "[a]\nk = \"[\" # [\n"}, {path({"b"}), "[b]\n"}}},
        {"multi-line basic string",
         "[a]\nk = \"\"\"\n[not header]\n\"\" still inside\n\"\"\"\n[b]\n",
         {{path({"a"}), "[a]\nk = \"\"\"\n[not header]\n\"\" still inside\n\"\"\"\n"}, {path({"b"}), "[b]\n"}}},
        {"multi-line literal string", "[a]\nk = '''\n[not header]\n'''\n[b]",
         {{path({"a"}), "[a]\nk = '''\n[not header]\n'''\n"}, {path({"b"}), "[b]"}}},
        // A backslash escapes the first quote, so the string stays open; literal strings have no
        // escapes and close there.
        {"escaped quotes keep a basic string open",
         "[a]\nk = \"\"\"\nabc\\\"\"\"\n[not header]\n\"\"\"\n[b]\n",
         {{path({"a"}), "[a]\nk = \"\"\"\nabc\\\"\"\"\n[not header]\n\"\"\"\n"}, {path({"b"}), "[b]\n"}}},
        {"escaped quotes on the opening line", "[a]\nk = \"\"\"x\\\"\"\"\n[not header]\n\"\"\"\n[b]\n",
         {{path({"a"}), "[a]\nk = \"\"\"x\\\"\"\"\n[not header]\n\"\"\"\n"}, {path({"b"}), "[b]\n"}}},
        {"escaped backslash before the closing quotes", "[a]\nk = \"\"\"\nabc\\\\\"\"\"\n[b]\n",
         {{path({"a"}), "[a]\nk = \"\"\"\nabc\\\\\"\"\"\n"}, {path({"b"}), "[b]\n"}}},
        {"no escapes in literal strings", "[a]\nk = '''\nabc\\'''\n[b]\n",
         {{path({"a"}), "[a]\nk = '''\nabc\\'''\n"}, {path({"b"}), "[b]\n"}}},
        {"string closed on its line", "k = \"\"\"one\"\"\"\n[b]\n", {{leading, "k = \"\"\"one\"\"\"\n"}, {path({"b"}), "[b]\n"}}},
        {"array opened after a string closes", "[a]\nk = '''x\n''' + [\n[in]\n]\n[b]\n",
         {{path({"a"}), "[a]\nk = '''x\n''' + [\n[in]\n]\n"}, {path({"b"}), "[b]\n"}}},
        {"indented header and CRLF", "x = 1\r\n  [peer]\r\nname = 'a'\r\n",
         {{leading, "x = 1\r\n"}, {path({"peer"}), "  [peer]\r\nname = 'a'\r\n"}}},
        {"unterminated array runs to the end", "[a]\nk = [\n[b]\n", {{path({"a"}), "[a]\nk = [\n[b]\n"}}},
    };
    for (const auto& c : cases) {
        const auto sections = TOMLSectionScanner::scan(c.text);
        EXPECT_EQ(sections, c.expected) << c.name;
        // Joining the sections must give the input byte for byte, even for unterminated values, or
        // saving a file would alter text nobody edited.
        EXPECT_EQ(joined(sections), c.text) << c.name;
    }
}

TEST(TOMLSectionScanner, ReadsHeaderPaths) {
    struct Case {
        std::string line;
        std::vector<std::string> expected;
    };
    // The path is split at every dot, also inside quotes, so ["a.b"] gives two parts that each
    // keep one quote. Quotes are removed only where they surround a whole part. Empty parts
    // vanish, which makes a..b equal to a.b.
    const std::vector<Case> cases = {
        {"[[peer]]   # the work mesh", {"peer"}},
        {"[ peer . web_service ]", {"peer", "web_service"}},
        {"[[ peer.web_service ]]", {"peer", "web_service"}},
        {"[\"peer\"]", {"peer"}},
        {"['peer']", {"peer"}},
        {"\t[peer] \t\r", {"peer"}},
        {"[a..b]", {"a", "b"}},
        {"[\"a.b\"]", {"\"a", "b\""}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TOMLSectionScanner::headerPath(c.line), c.expected) << c.line;
    }
}

TEST(TOML, ReadsEntriesOfEveryValueForm) {
    const std::string text =
        "[[peer]]\r\n"
        "# a comment = not an entry\n"
        "name = \"work\" # trailing comment\n"
        "no equals sign here\n"
        "  \"quoted key\" = 'lit # not a comment'\n"
        "dotted.key = 42 # answer\n"
        "escaped = \"a\\\"b\\\\c\\nd\\te\\rf\\qg\"\n"
        "expose_ports = [ # opened\n"
        "  \"80\", # web\n"
        "  \"a]b\",\n"
        "]\n"
        "ml = \"\"\"\n"
        "line one\\tx\n"
        "[line two]\"\"\" tail\n"
        "lit = '''\n"
        "raw\\n'''\n"
        "empty =\n"
        "unterminated = \"runs to the end";
    // The header, the comment and the line without an equals sign give no entry. Array lines lose
    // their comments and are joined by a space, hence the runs of four spaces: one before the
    // comment, one from the join, two of indentation. The bracket in "a]b" does not close the
    // array. A multi-line string drops the line feed after its opening quotes, and text after the
    // closing quotes stays only in raw.
    const std::vector<TOMLEntry> expected = {
        {"name", "work", "name = \"work\" # trailing comment"},
        {"\"quoted key\"", "lit # not a comment", "  \"quoted key\" = 'lit # not a comment'"},
        {"dotted.key", "42", "dotted.key = 42 # answer"},
        {"escaped", "a\"b\\c\nd\te\rfqg", "escaped = \"a\\\"b\\\\c\\nd\\te\\rf\\qg\""},
        {"expose_ports", "[    \"80\",    \"a]b\", ]",
         "expose_ports = [ # opened\n  \"80\", # web\n  \"a]b\",\n]"},
        {"ml", "line one\tx\n[line two]", "ml = \"\"\"\nline one\\tx\n[line two]\"\"\" tail"},
        {"lit", "raw\\n", "lit = '''\nraw\\n'''"},
        {"empty", "", "empty ="},
        {"unterminated", "runs to the end", "unterminated = \"runs to the end"},
    };
    EXPECT_EQ(TOML::entries(text), expected);
}

TEST(TOML, UnterminatedMultiLineValuesRunToTheEnd) {
    const auto entries = TOML::entries("a = [\n\"x\",\nb = 1\n");
    // The open array swallows b = 1, so there is one entry and no key b. Only quoted text counts
    // as an element, which leaves x as the sole one.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(TOML::stringArray(entries[0].value), (std::vector<std::string>{"x"}));
    EXPECT_EQ(entries[0].raw, "a = [\n\"x\",\nb = 1\n");

    const auto strings = TOML::entries("s = '''one\ntwo\n");
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].value, "one\ntwo\n");
}

TEST(TOML, LaterValuesWin) {
    const auto values = TOML::values("mtu = 1400\nmtu = 1500\nname = 'x'\n");
    // A repeated key takes its last value here, whereas the block name further down is taken from
    // the first name line.
    EXPECT_EQ(values.at("mtu"), "1500");
    EXPECT_EQ(values.at("name"), "x");
    EXPECT_EQ(values.size(), 2u);
}

TEST(TOML, ReadsStringArrays) {
    struct Case {
        std::string value;
        std::vector<std::string> expected;
    };
    // Elements are found by their quotes alone: numbers are passed over, and an empty string still
    // counts as an element. Double-quoted text has its escapes resolved while single-quoted text
    // keeps its backslash. An unclosed string takes in the rest, closing bracket included.
    const std::vector<Case> cases = {
        {R"(["a", 'b'])", {"a", "b"}},
        {R"([1, 2, 3])", {}},
        {R"(["q\"uote", 'back\slash', "new\nline"])", {"q\"uote", "back\\slash", "new\nline"}},
        {R"x([ "unterminated ])x", {"unterminated ]"}},
        {R"([])", {}},
        {R"(["", ''])", {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TOML::stringArray(c.value), c.expected) << c.value;
    }
}

TEST(TOML, ReadsBlockNames) {
    struct Case {
        std::string section;
        std::optional<std::string> expected;
    };
    // Only a quoted value names a block, so name = work gives nothing, while an opening quote with
    // nothing after it gives an empty name. Reading stops at the first closing quote, which makes
    // 'it''s' just it. An unclosed string ends with its line, and a lone backslash at the very end
    // is kept.
    const std::vector<Case> cases = {
        {"[[peer]]\nname = \"work\" # office\n", "work"},
        {"[[peer]]\nname = work\n", std::nullopt},
        {"[[peer]]\nmtu = 1400\n", std::nullopt},
        {"[[peer]]\nnames = \"x\"\nname='home'\n", "home"},
        {"[[peer]]\n  name\t=  'it''s'\n", "it"},
        {"[[peer]]\nname = \"a\\\"b\\\\c\\nd\\te\\qf\"\n", "a\"b\\c\nd\teqf"},
        {"[[peer]]\nname = \"trailing\\", "trailing\\"},
        {"[[peer]]\nname = \"unterminated\n", "unterminated"},
        {"[[peer]]\nname = \"\n", ""},
        {"[[peer]]\nname = 'x'\nname = 'y'\n", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TOML::blockName(c.section), c.expected) << c.section;
    }
}

TEST(TOML, QuotesStringsAndReadsThemBack) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // Control characters without a short escape are written as four upper-case hex digits, 0x7F
    // among them. Text beyond ASCII is written unchanged.
    const std::vector<Case> cases = {
        {"\t\"\x01", R"("\t\"\u0001")"},
        {"plain", R"("plain")"},
        {"\b\f\n\r\\", R"("\b\f\n\r\\")"},
        {"\x7f\x1f", R"("\u007F\u001F")"},
        {"caf\u00e9 \u2603", "\"caf\u00e9 \u2603\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TOML::basicString(c.text), c.quoted);
        // What the writer writes, the reader reads back, control characters included.
        EXPECT_EQ(TOML::values("k = " + c.quoted).at("k"), c.text) << c.quoted;
        // Arrays are read through a separate function, so the round trip is checked there too.
        EXPECT_EQ(TOML::stringArray("[" + c.quoted + "]"), std::vector<std::string>{c.text});
    }
}

TEST(TOML, ReadsUnicodeEscapesOnlyWhenComplete) {
    EXPECT_EQ(TOML::values(R"(k = "\u00e9\u12")").at("k"), "\u00e9u12");
    EXPECT_EQ(TOML::values(R"(k = "\uD800")").at("k"), "uD800");
}

TEST(TOML, RecognisesBareKeys) {
    // Letters, digits, underscore and dash are accepted, ASCII only. A dot would split the key,
    // and an empty key has to be quoted.
    EXPECT_TRUE(TOML::isBareKey("shell_access-2"));
    EXPECT_FALSE(TOML::isBareKey(""));
    EXPECT_FALSE(TOML::isBareKey("a.b"));
    EXPECT_FALSE(TOML::isBareKey("caf\u00e9"));
    EXPECT_FALSE(TOML::isBareKey("a b"));
}

TEST(TOML, ConvertsBooleansAndIntegers) {
    EXPECT_TRUE(TOML::boolean("true"));
    EXPECT_FALSE(TOML::boolean("TRUE"));
    EXPECT_FALSE(TOML::boolean("1"));

    EXPECT_EQ(TOML::integer<std::uint16_t>("1400"), 1400);
    EXPECT_EQ(TOML::integer<std::uint16_t>("+65535"), 65535);
    EXPECT_EQ(TOML::integer<std::uint16_t>("65536"), std::nullopt);
    // A minus sign is accepted for an unsigned type as long as the value is zero.
    EXPECT_EQ(TOML::integer<std::uint16_t>("-0"), 0);
    EXPECT_EQ(TOML::integer<std::uint16_t>("-1"), std::nullopt);
    EXPECT_EQ(TOML::integer<std::uint16_t>("1_500"), std::nullopt);
    EXPECT_EQ(TOML::integerIgnoringUnderscores<std::uint16_t>("1_500"), 1500);
    // Removing the underscore leaves no digits, which is no number rather than 0.
    EXPECT_EQ(TOML::integerIgnoringUnderscores<std::uint16_t>("_"), std::nullopt);
    EXPECT_EQ(TOML::integer<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(TOML::integer<std::uint64_t>("18446744073709551616"), std::nullopt);
    // Far more digits than 64 bits can hold, so overflow has to be noticed during the conversion
    // and must not wrap to a plausible value.
    EXPECT_EQ(TOML::integer<std::uint64_t>("99999999999999999999999"), std::nullopt);
    // The lowest value has a magnitude one above the highest, so negating a parsed positive number
    // would not reach it.
    EXPECT_EQ(TOML::integer<std::int64_t>("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(TOML::integer<std::int64_t>("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(TOML::integer<std::int64_t>("9223372036854775808"), std::nullopt);
    EXPECT_EQ(TOML::integer<std::int64_t>("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(TOML::integer<std::int64_t>("-12"), -12);
    // The whole text has to be a decimal integer: a sign alone, outer spaces, hex, exponents and
    // fractions are refused, not read up to the first odd character.
    for (const auto* bad : {"", "+", "-", " 1", "1 ", "0x10", "1e3", "1.0"}) {
        EXPECT_EQ(TOML::integer<std::int64_t>(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace zendrova
