/*
 * Pins down how captions are matched to sheet headings, and how long the caption list of each
 * import kind is. The matching rules are a table of single-field cases, each run as a test of its
 * own; two further tests work on complete mappings. Other code addresses mapping entries by index,
 * so a change in a list's length or order matters beyond the list itself.
 */
#include "imports/ImportMapping.h"

#include <gtest/gtest.h>

using namespace imports;

namespace {

struct AutoMatchCase
{
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char *name;
    QString caption;
    QStringList headings;
    int expectedColumn; // -1: left unmatched
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const AutoMatchCase &c, std::ostream *out)
{
    *out << c.name;
}

class AutoMatchTable : public ::testing::TestWithParam<AutoMatchCase>
{
};

} // namespace

TEST_P(AutoMatchTable, MatchesTheLeftmostEqualHeading)
{
    const AutoMatchCase &c = GetParam();
    // Starts from an old match at column 7, so the cases expecting -1 also prove that AutoMatch
    // clears what an earlier sheet left behind.
    Mapping mapping{FieldMapping{c.caption, 7, QStringLiteral("stale")}};
    AutoMatch(mapping, c.headings);
    EXPECT_EQ(mapping.at(0).column, c.expectedColumn);
    EXPECT_EQ(mapping.at(0).columnHeading, c.expectedColumn < 0 ? QString() : c.headings.at(c.expectedColumn));
}

// A starred caption accepts its heading with or without the star; a plain caption accepts only the
// identical text. Position beats exactness: in leftmost_of_two the plain heading at column 1 wins
// over the starred one at column 2.
INSTANTIATE_TEST_SUITE_P(
    Captions, AutoMatchTable,
    ::testing::Values(
        AutoMatchCase{"heading_without_star", QStringLiteral("*产品编号"), {QStringLiteral("产品编号")}, 0},
        AutoMatchCase{"heading_with_star", QStringLiteral("*产品编号"), {QStringLiteral("x"), QStringLiteral("*产品编号")}, 1},
        AutoMatchCase{"plain_caption", QStringLiteral("规格型号"), {QStringLiteral("单位"), QStringLiteral("规格型号")}, 1},
        AutoMatchCase{"leftmost_of_two", QStringLiteral("*客户名称"),
                      {QStringLiteral("备注"), QStringLiteral("客户名称"), QStringLiteral("*客户名称")}, 1},
        AutoMatchCase{"trailing_blank_differs", QStringLiteral("*客户名称"), {QStringLiteral("客户名称 ")}, -1},
        AutoMatchCase{"case_sensitive", QStringLiteral("QQ"), {QStringLiteral("qq"), QStringLiteral("Qq")}, -1},
        AutoMatchCase{"star_on_plain_caption_differs", QStringLiteral("单价"), {QStringLiteral("*单价")}, -1},
        AutoMatchCase{"no_headings", QStringLiteral("*产品名称"), {}, -1},
        AutoMatchCase{"full_width_star_differs", QStringLiteral("*产品名称"), {QStringLiteral("＊产品名称")}, -1}),
    [](const ::testing::TestParamInfo<AutoMatchCase> &info) { return std::string(info.param.name); });

TEST(ImportMapping, OneColumnMayServeSeveralFields)
{
    Mapping mapping = EmptyMapping(ReceiptsWithProductsKind);
    AutoMatch(mapping, {QStringLiteral("联系电话"), QStringLiteral("*客户名称")});
    int phoneRows = 0;
    for (const FieldMapping &row : mapping)
        if (row.columnHeading == QStringLiteral("联系电话"))
            ++phoneRows;
    EXPECT_EQ(phoneRows, 1);
    EXPECT_EQ(mapping.at(5).caption, QStringLiteral("*客户名称"));
    EXPECT_EQ(mapping.at(5).column, 1);
}

TEST(ImportMapping, CaptionCountsOfEveryKind)
{
    EXPECT_EQ(MappingCaptions(ProductsKind).size(), 20);
    EXPECT_EQ(MappingCaptions(ProductsKind1), MappingCaptions(ProductsKind));
    EXPECT_EQ(MappingCaptions(CustomersKind).size(), 16);
    EXPECT_EQ(MappingCaptions(ReceiptsWithProductsKind).size(), 36);
    EXPECT_EQ(MappingCaptions(ReceiptsWithItemsKind).size(), 25);
    // Both receipt kinds begin with the same 16 captions, so indexes 0 to 15 mean the same field
    // in either; from 16 on they differ, with 20 more captions for one and 9 for the other.
    EXPECT_EQ(MappingCaptions(ReceiptsWithItemsKind).mid(0, 16), MappingCaptions(ReceiptsWithProductsKind).mid(0, 16));
}
