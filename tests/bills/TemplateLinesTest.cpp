#include "LineTables.h"

#include "bills/ReceiptTemplateLines.h"

#include <gtest/gtest.h>

using namespace billstest;

namespace
{

QStringList Codes(const core::MemTable &t)
{
    QStringList codes;
    for (int r = 0; r < t.rowCount(); ++r)
        codes << TextOf(t, r, u"tablecode");
    return codes;
}

struct ReplaceCase
{
    const char *name;
    bool emptyReadOk;    // the empty detail table came back
    bool templateReadOk; // the template's lines came back
    QStringList codes;   // the bill's lines afterwards
};

void PrintTo(const ReplaceCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReplaceWithTemplateLinesTest : public ::testing::TestWithParam<ReplaceCase>
{
};

// Whatever fails, the typed lines go and the bill keeps columns to type into.
TEST_P(ReplaceWithTemplateLinesTest, TheTemplateReplacesTheTypedLines)
{
    const ReplaceCase &c = GetParam();
    core::MemTable lines;
    LoadLines(lines, 0, {{1, 7, QStringLiteral("OLD-1"), QStringLiteral("旧"), 1, 2, 2},
                         {2, 8, QStringLiteral("OLD-2"), QStringLiteral("旧"), 1, 3, 3}});
    // The bill's own post rule (the line amount) stays with it.
    lines.setBeforePost([](core::MemTable &t) {
        t.setFieldValue(u"amt", t.number(t.currentRow(), t.fieldIndex(u"qty")) *
                                    t.number(t.currentRow(), t.fieldIndex(u"price")));
        return true;
    });
    core::MemTable emptyLines;
    if (c.emptyReadOk)
        emptyLines.create(LineColumns());
    core::MemTable templateLines;
    // Keys of its own that a line of this bill must not take.
    if (c.templateReadOk)
        LoadLines(templateLines, 77, {{31, 3, QStringLiteral("T-1"), QStringLiteral("模板一"), 2, 5, 0},
                                      {32, 4, QStringLiteral("T-2"), QStringLiteral("模板二"), 1, 4, 0}});

    bills::ReplaceWithTemplateLines(lines, emptyLines, templateLines);

    ASSERT_TRUE(lines.isOpen());
    EXPECT_EQ(lines.fieldCount(), LineColumns().size());
    EXPECT_EQ(Codes(lines), c.codes);
    if (!c.codes.isEmpty()) {
        EXPECT_EQ(lines.currentRow(), 0);
        EXPECT_EQ(lines.number(0, lines.fieldIndex(u"amt")), 10.0);
        EXPECT_TRUE(lines.isNull(0, lines.fieldIndex(u"saledetailid")));
        EXPECT_TRUE(lines.isNull(0, lines.fieldIndex(u"saleid")));
        EXPECT_EQ(lines.integer(1, lines.fieldIndex(u"goodsid")), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReplaceWithTemplateLinesTest,
    ::testing::Values(ReplaceCase{"BothRead", true, true, {QStringLiteral("T-1"), QStringLiteral("T-2")}},
                      ReplaceCase{"EmptyTableFailed", false, true, {QStringLiteral("T-1"), QStringLiteral("T-2")}},
                      ReplaceCase{"TemplateFailed", true, false, {}},
                      ReplaceCase{"BothFailed", false, false, {}}),
    [](const ::testing::TestParamInfo<ReplaceCase> &info) { return std::string(info.param.name); });

} // namespace
