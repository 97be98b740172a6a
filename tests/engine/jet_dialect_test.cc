// SQL in the Jet dialect, as hosts write it, through the public engine
// classes: the rows each construct gives on copies of a Jet 3 and a Jet 4
// file and on a SQLite file the library makes with the same rows; the
// statements that change rows; what is refused; and text no tokenizer should
// choke on. The Jet copies are skipped without the Jet test data.
#include "engine/sql/jet_dialect.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qdprojectdb/qdprojectdb.hpp"

#include "engine/engine.h"
#include "testutil/temp_folder.h"

namespace qdprojectdb::testing {
namespace {

namespace fs = std::filesystem;
using engine::Database;
using engine::EngineException;
using engine::FieldValue;
using engine::Recordset;

// Table1 of the corpus files testV1997.mdb and testV2000.mdb: two rows.
constexpr const char* kSqliteTable =
    "CREATE TABLE Table1 (A TEXT(50), B TEXT(50), C BYTE, D SHORT, E LONG, F DOUBLE, "
    "G DATETIME, H CURRENCY, I BIT)";
// The numbers in the tests below rest on these two rows: C is 0 in one and 2 in the other, so a
// test on C picks either row alone. They go in through Execute in Jet's own spelling, with a
// month-first and a year-first date between # marks, so filling the SQLite file already depends on
// the translation.
constexpr const char* kSqliteRows[] = {
    "INSERT INTO Table1 VALUES ('a', 'b', 0, 0, 0, 0, #12/12/1981#, 0, False)",
    "INSERT INTO Table1 VALUES ('abcdefg', 'hijklmnop', 2, 222, 333333333, 444.555, "
    "#1974-09-21#, 3.5, True)",
};

// The same table in each kind of file, opened to change it.
class JetDialect : public ::testing::Test {
protected:
    // Runs anew for each test, so rows changed in one test don't reach the next. The SQLite entry
    // is added whether or not the Jet files exist, which keeps files_ from being empty and the
    // loops over it from passing without checking anything.
    void SetUp() override {
        const fs::path corpus = fs::path(QD_JET_DATA_DIR) / "corpus";
        for (const char* name : {"testV1997.mdb", "testV2000.mdb"}) {
            // Each file is looked for by itself: with one of them missing, the other is still
            // tested.
            if (!fs::exists(corpus / name)) continue;
            const std::string copy = folder_.Join(name);
            // Tests insert, update and delete, so they work on a copy and leave the corpus file as
            // it was.
            fs::copy_file(corpus / name, copy);
            Add(name)->Open(copy.c_str());
        }
        Database* sqlite = Add("sqlite");
        sqlite->Create(folder_.Join("rows.db").c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
        sqlite->Execute(kSqliteTable);
        for (const char* insert : kSqliteRows) sqlite->Execute(insert);
    }

    // Files a Database that is not yet open under the name shown in failure traces; the caller
    // must open or create it. The pointer it returns stays good when files_ grows, because the
    // vector moves the unique_ptr and not the Database it owns.
    Database* Add(const std::string& name) {
        files_.emplace_back(name, std::make_unique<Database>());
        return files_.back().second.get();
    }

    // Declared before files_ so that it is destroyed after it: members go in reverse order, and
    // the databases must be gone before the folder their files are in.
    TempFolder folder_;
    std::vector<std::pair<std::string, std::unique_ptr<Database>>> files_;
};

// Each row as its values' text joined by '|'.
std::vector<std::string> Rows(Database& database, const std::string& sql,
                              const std::vector<FieldValue>& parameters = {}) {
    // Values are matched to parameters by position. An engine exception passes straight to the
    // caller, which the tests of refused SQL rely on.
    Recordset rows(&database);
    rows.Open(engine::kOpenSnapshot, sql.c_str(), parameters.data(), parameters.size(),
              engine::kReadOnly);
    std::vector<std::string> lines;
    FieldValue value;
    // A query without rows skips the loop and gives an empty vector, which is what the ALIKE 'a*'
    // case expects.
    for (; !rows.IsEOF(); rows.MoveNext()) {
        std::string line;
        for (int i = 0; i < rows.GetFieldCount(); ++i) {
            rows.GetFieldValue(i, &value);
            // A Null adds no text between the bars, so it looks the same as an empty string: a row
            // of 'ax', three Nulls and 'n' reads "ax||||n".
            line += (i == 0 ? "" : "|") + value.ToString();
        }
        lines.push_back(line);
    }
    return lines;
}

// One list of expected rows serves all the files, so a construct has to give the same text whether
// Jet's file or SQLite's holds the data.
TEST_F(JetDialect, EachConstructGivesJetsRowsOnEveryKindOfFile) {
    struct Case {
        const char* sql;
        // Compared as a whole, so count and order both matter, and a case giving several distinct
        // rows needs an ORDER BY. TOP keeps ties: C * 0 is 0 in both rows, so TOP 1 ordered by it
        // gives two rows, while adding Table1.A to the order breaks the tie and leaves one.
        std::vector<std::string> rows;  // in order
    };
    const Case cases[] = {
        // names, literals and operators
        {"SELECT [A] FROM [Table1] WHERE Table1.[C] = 2", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE G > #1/1/1980#", {"a"}},
        {"SELECT A FROM Table1 WHERE G = #1974-09-21 00:00# OR G < #9/21/1974 12:00 AM#",
         {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE G < #1/1/75# AND G >= #1974/9/21#", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE I = True", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE I = False", {"a"}},
        {"SELECT A & '-' & C & Null FROM Table1 ORDER BY A", {"a-0", "abcdefg-2"}},
        {"SELECT E Mod 7, D \\ 100, 7.5 \\ 2, -7 Mod 3, 2 ^ 3 + 1 FROM Table1 WHERE C = 2",
         {"4|2|4|-1|9"}},
        {"SELECT A FROM Table1 WHERE A <> 'a' AND B Is Not Null AND Not (C Between 5 And 9) "
         "AND D In (0, 222)",
         {"abcdefg"}},
        {"SELECT A FROM [Table1] WHERE A = \"a\"", {"a"}},
        // statements' forms
        {"SELECT TOP 1 A FROM Table1 ORDER BY A DESC", {"abcdefg"}},
        {"SELECT TOP 50 PERCENT A FROM Table1 ORDER BY A", {"a"}},
        {"SELECT TOP 1 C * 0 AS z FROM Table1 ORDER BY z", {"0", "0"}},  // and its ties
        {"SELECT TOP 1 C - C, [A] FROM Table1 ORDER BY 1 DESC, Table1.A", {"0|a"}},
        {"SELECT TOP 1 Len(B) FROM Table1 GROUP BY Len(B) ORDER BY Count(*), 1 DESC", {"9"}},
        {"SELECT DISTINCTROW C FROM Table1 ORDER BY C", {"0", "2"}},
        {"SELECT x.A, z.C FROM (Table1 AS x INNER JOIN Table1 AS y ON x.A = y.A) "
         "INNER JOIN Table1 AS z ON y.C = z.C ORDER BY x.A",
         {"a|0", "abcdefg|2"}},
        {"SELECT * FROM (SELECT TOP 1 A FROM Table1 ORDER BY A) ORDER BY 1", {"a"}},
        // wildcards
        {"SELECT A FROM Table1 WHERE A LIKE 'a*' ORDER BY A", {"a", "abcdefg"}},
        {"SELECT A FROM Table1 WHERE A LIKE '?b*' OR B LIKE 'B' ORDER BY A", {"a", "abcdefg"}},
        {"SELECT A FROM Table1 WHERE A LIKE '[!a]*' OR B LIKE 'h[h-j]?k*'", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE CStr(E) LIKE '3##*'", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE A LIKE 'ABC*' AND A NOT LIKE '*x'", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE A ALIKE 'a_c%'", {"abcdefg"}},
        {"SELECT A FROM Table1 WHERE A ALIKE 'a*'", {}},
        // functions
        {"SELECT Len(A), Left(A, 2), Right(A, 3), Mid(A, 2, 3), UCase(B), LCase('AbC'), "
         "Trim('  x '), LTrim(' x') & RTrim('x ') & '|', InStr(A, 'CD'), InStr(3, A, 'b'), "
         "Replace(A, 'cd', 'XY'), Space(2) & String(3, 'z') FROM Table1 WHERE C = 2",
         {"7|ab|efg|bcd|HIJKLMNOP|abc|x|xx||3|0|abXYefg|  zzz"}},
        {"SELECT Val(' 1 2.5abc'), Str(5), CStr(F), CInt(2.5), CLng(3.5), CDbl('1.25'), "
         "CBool(D), Abs(-3), Int(-2.5), Fix(-2.5), Round(2.5), Round(3.5), Round(-0.125, 2), "
         "Sgn(-4) FROM Table1 WHERE C = 2",
         {"12.5| 5|444.555|2|4|1.25|1|3|-3|-2|2|4|-0.12|-1"}},
        {"SELECT Year(G), Month(G), Day(G), Weekday(G), Format(G, 'yyyy-mm-dd'), "
         "Format(G, 'Long Date'), Format(DateAdd('m', 5, G), 'Short Date'), "
         "DateDiff('d', G, #1/1/1975#), DatePart('q', G), "
         "Format(DateSerial(2020, 14, 0), 'dd mmm yyyy') FROM Table1 WHERE C = 2",
         {"1974|9|21|7|1974-09-21|Saturday, September 21, 1974|2/21/1975|102|3|31 Jan 2021"}},
        {"SELECT Hour(TimeSerial(25, 0, 0)), Format(#2020-01-31 13:05:09#, 'hh:nn:ss'), "
         "Minute(#1/31/2020 1:05:09 PM#), Second(#13:05:09#), "
         "DateDiff('m', #1/31/2020#, #2/1/2020#), Format(DateAdd('m', 1, #1/31/2020#), 'm/d') "
         "FROM Table1 WHERE C = 2",
         {"1|13:05:09|5|9|1|2/29"}},
        {"SELECT Format(D, '0.00'), Format(E, '#,##0'), Format(0.5, 'Percent'), "
         "Format(H, 'Fixed'), Format(1234.5, 'Standard'), Format(I, 'Yes/No') "
         "FROM Table1 WHERE C = 2",
         {"222.00|333,333,333|50.00%|3.50|1,234.50|Yes"}},
        {"SELECT IIf(I, 'yes', 'no'), Nz(Null, 'none'), IsNull(Null), IsNull(A) FROM Table1 "
         "ORDER BY A",
         {"no|none|1|0", "yes|none|1|0"}},
        {"SELECT Count(*), Count(C), Sum(D), Avg(D), Min(A), Max(A), Round(StDev(D), 3), Var(D) "
         "FROM Table1",
         {"2|2|222|111|a|abcdefg|156.978|24642"}},
        {"SELECT C, First(A), Last(B) FROM Table1 GROUP BY C ORDER BY C",
         {"0|a|b", "2|abcdefg|hijklmnop"}},
        // dates made by functions are dates
        {"SELECT DateAdd('d', 1, G), Last(G), DateSerial(2020, 2, 29) FROM Table1 WHERE C = 2",
         {"1974-09-22 00:00:00|1974-09-21 00:00:00|2020-02-29 00:00:00"}},
        // SQLite's own SQL passes through
        {"SELECT \"A\", a || b FROM \"Table1\" WHERE \"A\" LIKE 'ab%' AND upper(B) GLOB 'H*'",
         {"abcdefg|abcdefghijklmnop"}},
        {"SELECT printf('%03d', C), format('%d!', C), round(2.5) FROM Table1 WHERE C = 2",
         {"002|2!|2"}},
    };
    for (auto& [name, database] : files_) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.sql);
            // Caught inside the loop so that one refused statement is reported with its trace and
            // the remaining cases still run.
            try {
                EXPECT_EQ(Rows(*database, c.sql), c.rows);
            } catch (const EngineException& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

// A column is named by what the host wrote, never by its translation.
TEST_F(JetDialect, ResultColumnsAreNamedAsWritten) {
    for (auto& [name, database] : files_) {
        SCOPED_TRACE(name);
        Recordset rows(database.get());
        // An expression without an alias keeps its source text as its name, spaces and # marks
        // included. A plain column loses its brackets and table prefix, so t.[B] is "B", and an
        // alias counts with or without AS, as in "C Mod 2 m".
        rows.Open(engine::kOpenSnapshot,
                  "SELECT Len(A), A & 'x' AS joined, [A], t.[B], C Mod 2 m, G > #1/1/1975# "
                  "FROM Table1 AS t",
                  engine::kReadOnly);
        std::vector<std::string> names;
        for (int i = 0; i < rows.GetFieldCount(); ++i) {
            engine::FieldInfo field;
            rows.GetFieldInfo(i, &field);
            names.push_back(field.name);
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{"Len(A)", "joined", "A", "B", "m", "G > #1/1/1975#"}));
    }
}

TEST_F(JetDialect, DeclaredParametersTakeTheHostsValuesInOrder) {
    FieldValue low, pattern;
    // 1 lies between the two values of C, so C >= 1 keeps only "abcdefg" and C < 1 keeps only "a".
    low.SetInteger(1);
    pattern.SetText("A*");
    for (auto& [name, database] : files_) {
        SCOPED_TRACE(name);
        // [Low] stands twice in the text but takes one value: values go by declaration, not by
        // use. The capital in "A*" still matches "abcdefg", as LIKE ignores case.
        EXPECT_EQ(Rows(*database,
                       "PARAMETERS [Low] Short, [Name Like] Text(20);\n"
                       "SELECT A FROM Table1 WHERE C >= [Low] AND A LIKE [Name Like] "
                       "AND [Low] < 2",
                       {low, pattern}),
                  std::vector<std::string>{"abcdefg"});
        // A declared parameter left without a value has to throw; treating it as Null would
        // quietly give no rows. The text also uses Low without the brackets it was declared with.
        EXPECT_THROW(
            Rows(*database, "PARAMETERS [Low] Short; SELECT A FROM Table1 WHERE C > Low", {}),
            EngineException);
        // A declared name the text does not use still takes its value.
        EXPECT_EQ(Rows(*database,
                       "PARAMETERS Unused Long, [Name Like] Text; "
                       "SELECT A FROM Table1 WHERE A LIKE [Name Like] ORDER BY A",
                       {low, pattern}),
                  (std::vector<std::string>{"a", "abcdefg"}));
        try {
            Rows(*database, "PARAMETERS [Low] Short; SELECT A FROM Table1 WHERE C >= [Low]",
                 {low, pattern});
            ADD_FAILURE() << "two values for one declared parameter";
        } catch (const EngineException& error) {
            // Too many values has a code of its own, kEngineRange, apart from the kEngineError
            // that refused SQL text gives.
            EXPECT_EQ(error.engineCode(), engine::kEngineRange);
        }
        // A pattern given to plain SQL is SQLite's when written with % and _
        // alone, as a literal there is; otherwise Jet's.
        FieldValue sqlitePattern;
        // Under SQLite's rules _ takes the "b" and % takes "defg", so "abcdefg" matches and "a" is
        // too short. Under Jet's rules both signs would be plain characters and nothing would
        // match.
        sqlitePattern.SetText("a_c%");
        EXPECT_EQ(Rows(*database, "SELECT A FROM Table1 WHERE A LIKE ? ORDER BY A", {pattern}),
                  (std::vector<std::string>{"a", "abcdefg"}));
        EXPECT_EQ(
            Rows(*database, "SELECT A FROM Table1 WHERE A LIKE ? ORDER BY A", {sqlitePattern}),
            std::vector<std::string>{"abcdefg"});
        // TOP repeats its WHERE for the ties and for PERCENT: one value each.
        EXPECT_EQ(Rows(*database, "SELECT TOP 1 A FROM Table1 WHERE C >= ? ORDER BY A DESC", {low}),
                  std::vector<std::string>{"abcdefg"});
        // One row has C < 1, and half of one row is rounded up to a whole row, so "a" is returned
        // and not an empty result.
        EXPECT_EQ(
            Rows(*database, "SELECT TOP 50 PERCENT A FROM Table1 WHERE C < ? ORDER BY A", {low}),
            std::vector<std::string>{"a"});
    }
}

TEST_F(JetDialect, StatementsChangeTheRowsOnEveryKindOfFile) {
    for (auto& [name, database] : files_) {
        SCOPED_TRACE(name);
        // The statements build on one another, so the first failure ends the run for this file,
        // and the loop goes on with the next.
        try {
            // B and D are left out and start as Null; the UPDATE that follows finds the row by C =
            // 5 and sets them to "new!" and 10.
            database->Execute(
                "INSERT INTO Table1 (A, C, G, I) VALUES ('new', 5, #2/29/2000 10:30#, True)");
            database->Execute("UPDATE Table1 SET [B] = A & '!', D = C * 2 WHERE C = 5");
            // Reads and writes the same table: the one row with C = 0 gives "ax" with C = 9, and
            // the columns not named stay empty.
            database->Execute(
                "INSERT INTO Table1 (A, C) SELECT A & 'x', 9 FROM Table1 WHERE C = 0");
            EXPECT_EQ(Rows(*database,
                           "SELECT A, B, D, Format(G, 'yyyy-mm-dd hh:nn'), IIf(I, 'y', 'n') "
                           "FROM Table1 WHERE C >= 5 ORDER BY C"),
                      (std::vector<std::string>{"new|new!|10|2000-02-29 10:30|y", "ax||||n"}));
            database->Execute("DELETE * FROM Table1 WHERE C >= 5");
            // Counts the rows with C = 5 and C = 9. It is read before the next Execute, which
            // deletes nothing.
            EXPECT_EQ(database->RecordsAffected(), 2);
            // The second form of Jet's DELETE, with the table named before the star. Its condition
            // matches no row, so the count below must still be the two rows of the start.
            database->Execute("DELETE Table1.* FROM Table1 WHERE A = 'gone'");
            EXPECT_EQ(Rows(*database, "SELECT Count(*) FROM Table1"),
                      std::vector<std::string>{"2"});
        } catch (const EngineException& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST_F(JetDialect, WhatIsNotTranslatedIsRefusedByName) {
    struct Case {
        const char* sql;
        // A piece of the statement itself, so that a host can tell from the message which word or
        // sign was refused.
        const char* named;  // what the message must hold
    };
    const Case cases[] = {
        {"TRANSFORM Count(*) AS n SELECT A FROM Table1 GROUP BY A PIVOT C", "TRANSFORM"},
        {"SELECT A INTO Table2 FROM Table1", "INTO"},
        {"SELECT A FROM Table1 IN 'other.mdb'", "other.mdb"},
        {"SELECT A FROM Table1 WITH OWNERACCESS OPTION", "OWNERACCESS"},
        {"SELECT DLookup('A', 'Table1') FROM Table1", "DLookup"},
        {"SELECT A FROM Table1 WHERE G > #31/31/2020#", "#31/31/2020#"},
        {"SELECT [A FROM Table1", "["},
        {"SELECT A FROM Table1 WHERE A = 'x", "'"},
        {"SELECT A & FROM Table1", "&"},
        {"SELECT TOP A FROM Table1", "TOP"},
    };
    for (auto& [name, database] : files_) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.sql);
            try {
                Rows(*database, c.sql);
                // Reached only if Rows returned; a refusal jumps past it to the handler.
                ADD_FAILURE() << "no refusal";
            } catch (const EngineException& error) {
                EXPECT_EQ(error.engineCode(), engine::kEngineError);
                EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                    << error.what();
            }
        }
        // Execute is given no value for x here, so the statement must throw and not delete with x
        // taken as Null.
        EXPECT_THROW(database->Execute("PARAMETERS x Long; DELETE FROM Table1 WHERE C = x"),
                     EngineException);
    }
}

// Text that could trip a tokenizer: each is translated or refused with the
// engine's error, and what is translated fails, if at all, as bad SQL.
// Functions given what they cannot take fail with an engine error that
// says why, never with a huge value or a wrong one.
TEST(JetDialectText, FunctionsRefuseWhatTheyCannotTake) {
    // These cases need no table, only a database to evaluate a SELECT without FROM. The folder
    // comes first so that it outlives the database.
    TempFolder folder;
    Database database;
    database.Create(folder.Join("calls.db").c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    struct Case {
        const char* call;
        const char* why;
    };
    const Case cases[] = {
        {"Space(-1)", "out of range"},
        {"String(1e12, 'a')", "out of range"},
        {"Replace(Space(1000), ' ', Space(100000))", "too big"},
        {"DateAdd('yyyy', 1e9, 0)", "Overflow"},
        {"DateAdd('x', 1, 0)", "interval"},
        {"CInt(32767.5)", "Overflow"},
        {"5 \\ 0.4", "Division by zero"},
        {"Mid('abc', 0)", "out of range"},
        {"DateSerial(99999, 1, 1)", "Overflow"},
        {"Round(1, 100)", "out of range"},
        {"TimeSerial(1e9, 0, 0)", "Overflow"},
        {"Year('no date')", "Type mismatch"},
        {"Chr(300)", "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        try {
            Rows(database, std::string("SELECT ") + c.call);
            ADD_FAILURE() << "no refusal";
        } catch (const EngineException& error) {
            // Checks the reason and not just that something failed; a bare syntax error would not
            // pass.
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(Rows(database,
                   "SELECT Format(1e15, '0'), Len(Format(1e308, '0')), Len(Null) & Null, "
                   "1 - 1 \\ -1"),
              std::vector<std::string>{"1000000000000000|309||2"});
}

TEST(JetDialectText, HostileTextGivesAnEngineErrorNeverACrash) {
    // Held as std::string so that the text with a zero byte keeps its given length of 10. Rows
    // passes c_str(), so what follows that byte is seen only by the direct call to
    // TranslateJetSql.
    std::vector<std::string> texts = {
        "SELECT [",
        "SELECT #",
        "SELECT #1/2/#",
        "SELECT #99/99/9999#",
        "SELECT #2020-02-30#",
        "SELECT #12:61#",
        "SELECT ##",
        "SELECT 'abc",
        "SELECT \"abc",
        "SELECT `abc",
        "SELECT /* open",
        "SELECT []",
        "[]",
        "#",
        "SELECT & 1",
        "SELECT 1 &",
        "SELECT 1 \\",
        "SELECT Mod Mod Mod",
        "SELECT 1 ^ ^ 2",
        "PARAMETERS",
        "PARAMETERS x;",
        "PARAMETERS ;",
        "PARAMETERS [a] Long",
        "SELECT TOP",
        "SELECT TOP 1 PERCENT",
        "SELECT TOP -1 x",
        "DELETE *",
        "DELETE * FROM",
        "SELECT ))))&((((",
        "SELECT (((( & ))))",
        "SELECT 1 LIKE",
        "SELECT 1 ALIKE",
        "SELECT 'a' ALIKE (",
        std::string("SELECT \0 1", 10),
        "SELECT \xff\xfe\x80",
        "SELECT Left(",
        "SELECT Left(1,",
        "SELECT Format(",
        ";;;;",
        "SELECT 1e",
        "SELECT 0x",
        "SELECT .5 & .e",
        "SELECT ?1 & ? & :a & @b & $c",
    };
    // Deep nesting, once balanced and once with a parenthesis left open, to show that depth alone
    // ends in an answer or an error and not in an exhausted stack.
    texts.push_back("SELECT " + std::string(3000, '(') + "1" + std::string(3000, ')'));
    texts.push_back("SELECT " + std::string(3000, '(') + "1 & 2" + std::string(2999, ')'));
    std::string chain = "SELECT 1";
    // 2000 links mixing three operators of different precedence make one very long expression
    // without any parentheses.
    for (int i = 0; i < 2000; ++i) chain += " & 1 \\ 2 Mod 3";
    texts.push_back(chain);
    // Taken before the generated texts are added, so that the loop at the end can tell the
    // handwritten ones from them.
    const size_t fixedCount = texts.size();
    // Deterministic scraps of the characters the tokenizer cares about.
    const std::string alphabet = "[]#'\"`()&\\^*?!-/ ,;.:0123ABselctmodTOPlik";
    // A fixed seed gives the same 3000 texts in each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        // Half of the texts start as a query and reach the expression rules; the other half start
        // with whatever sign comes first.
        std::string text = i % 2 == 0 ? "SELECT " : "";
        const int length = static_cast<int>(state % 40);
        for (int k = 0; k < length; ++k) {
            // Unsigned arithmetic wraps at 32 bits by definition. The character is picked from the
            // upper half of the state, since the low bits of such a generator repeat after few
            // steps.
            state = state * 1103515245u + 12345u;
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        // Moves the state on even when the length was 0. Without this step, one empty text would
        // make all the later ones empty too.
        state = state * 1103515245u + 12345u;
        texts.push_back(text);
    }
    TempFolder folder;
    Database database;
    database.Create(folder.Join("hostile.db").c_str(), ";LANGID=0x0409;CP=1252;COUNTRY=0", 0x20);
    database.Execute("CREATE TABLE t (a TEXT, b LONG)");
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // Either outcome is allowed, but a refusal must be an EngineException with the general
        // code; an exception of another type escapes the handler and fails the test.
        try {
            (void)engine::sql::TranslateJetSql(text);
        } catch (const EngineException& error) {
            EXPECT_EQ(error.engineCode(), engine::kEngineError) << text;
        }
        // Handwritten texts are all run. Of the generated ones, those whose index is a multiple of
        // ten are run, 300 of the 3000, though each has been translated above.
        if (i >= fixedCount && i % 10 != 0) continue;  // the engine runs a sample of these
        try {
            // The rows are dropped and an engine error is accepted with any code, as translated
            // scraps may still be bad SQL. What is tested is that the call comes back.
            Rows(database, text);
        } catch (const EngineException&) {
        }
    }
}

}  // namespace
}  // namespace qdprojectdb::testing
