// The README's table "Where the rules live": every row names a file of the tree and a function
// that file defines, so the table cannot drift from the code it points at.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Row {
    std::string rule, file, function;
};

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.front())) || s.front() == '`')) s.remove_prefix(1);
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == '`')) s.remove_suffix(1);
    return std::string(s);
}

// The rows of the table under the heading, header and separator left out; none without one.
std::vector<Row> rulesTable(const std::string& readme) {
    std::vector<Row> rows;
    std::istringstream in(readme);
    std::string line;
    bool under = false, inTable = false;
    int seen = 0;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (under) break;
            under = line == "## Where the rules live";
            continue;
        }
        if (!under) continue;
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        if (seen++ < 2) continue;  // the header and the |---| line
        std::vector<std::string> cells;
        std::string_view rest(line);
        rest.remove_prefix(1);
        for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
            cells.push_back(trimmed(rest.substr(0, bar)));
        if (cells.size() == 3) rows.push_back({cells[0], cells[1], cells[2]});
        else rows.push_back({line, "", ""});  // a malformed row fails as a missing file
    }
    return rows;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool startsWithWord(std::string_view s, std::string_view word) {
    return s.rfind(word, 0) == 0 && (s.size() == word.size() || !isWordChar(s[word.size()]));
}

// Whether `source` defines `name` (a free function or Class::method): the name, then its
// parameters, then perhaps const/noexcept/override, a trailing return type or a constructor's
// initialisers, then the body. A call or a declaration does not count.
bool definesFunction(std::string_view source, std::string_view name) {
    for (size_t at = source.find(name); at != std::string_view::npos; at = source.find(name, at + 1)) {
        if (at > 0) {
            const char before = source[at - 1];
            if (isWordChar(before) || before == '.' || before == '>' || before == ':') continue;
        }
        size_t i = at + name.size();
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
        if (i >= source.size() || source[i] != '(') continue;
        int depth = 0;
        for (; i < source.size(); ++i) {
            if (source[i] == '(') ++depth;
            if (source[i] == ')' && --depth == 0) break;
        }
        if (i >= source.size()) continue;
        std::string_view rest = source.substr(i + 1);
        for (;;) {
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
            bool more = false;
            for (std::string_view word : {"const", "noexcept", "override", "final"})
                if (startsWithWord(rest, word)) {
                    rest.remove_prefix(word.size());
                    more = true;
                }
            if (!more) break;
        }
        if (rest.rfind("{", 0) == 0) return true;
        if (rest.rfind("->", 0) == 0 || (rest.rfind(":", 0) == 0 && rest.rfind("::", 0) != 0)) {
            const size_t body = rest.find('{'), end = rest.find(';');
            if (body != std::string_view::npos && body < end) return true;
        }
    }
    return false;
}

const std::filesystem::path kSource = CONVOY_SOURCE_DIR;

}  // namespace

TEST(RulesMap, EveryRowNamesAFileThatDefinesItsFunction) {
    const std::vector<Row> rows = rulesTable(readFile(kSource / "README.md"));
    ASSERT_GE(rows.size(), 12u) << "the README's table of rules is missing or cut short";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const std::filesystem::path file = kSource / row.file;
        ASSERT_FALSE(row.file.empty());
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << row.file << " does not exist";
        EXPECT_TRUE(definesFunction(readFile(file), row.function)) << row.file << " defines no " << row.function;
    }
}

TEST(RulesMap, ADefinitionCountsAndACallOrADeclarationDoesNot) {
    struct Case {
        const char* source;
        const char* name;
        bool defines;
    };
    // columns: source text, the function looked for, whether the text defines it
    const Case cases[] = {
        {"bool ramTrain(Train& a, Train& b) {\n    return true;\n}", "ramTrain", true},
        {"void Train::SpawnTrailer() {}", "Train::SpawnTrailer", true},
        {"int Car::price() const noexcept { return 1; }", "Car::price", true},
        {"Train::Train(bool p) : players_(p) { go(); }", "Train::Train", true},
        {"auto f(int x) -> int { return x; }", "f", true},
        {"bool ramTrain(Train& a, Train& b);", "ramTrain", false},
        {"if (ramTrain(*this, *victim)) return;", "ramTrain", false},
        {"if (ramTrain(*this, *victim)) {\n return; }", "ramTrain", false},
        {"x.ramTrain(a) ;", "ramTrain", false},
        {"void myramTrain() {}", "ramTrain", false},
        {"void Other::SpawnTrailer() {}", "Train::SpawnTrailer", false},
        {"void Train::SpawnTrailers() {}", "Train::SpawnTrailer", false},
        {"", "ramTrain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(definesFunction(c.source, c.name), c.defines);
    }
}

TEST(RulesMap, OnlyTheRowsUnderTheHeadingAreRead) {
    const std::string readme =
        "# Game\n| a | b | c |\n|---|---|---|\n| before | x.cpp | f |\n"
        "## Where the rules live\n\nText.\n\n| rule | file | function |\n|---|---|---|\n"
        "| one | `src/a.cpp` | `A::one` |\n| two | src/b.cpp | two |\n\nAfter.\n| late | y.cpp | g |\n"
        "## Next\n| next | z.cpp | h |\n";
    const std::vector<Row> rows = rulesTable(readme);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rule, "one");
    EXPECT_EQ(rows[0].file, "src/a.cpp");
    EXPECT_EQ(rows[0].function, "A::one");
    EXPECT_EQ(rows[1].file, "src/b.cpp");
    EXPECT_EQ(rows[1].function, "two");
    EXPECT_TRUE(rulesTable("# Game\n| a | b | c |\n").empty());
}
