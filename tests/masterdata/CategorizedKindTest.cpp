// What a categorised directory reads and checks follows from its record's
// name and module: every name and rights code of both directories.

#include "core/SearchWhere.h"
#include "masterdata/CategorizedDirectory.h"

#include <gtest/gtest.h>

// Checks the settings and record rights that are built for the company and goods directories from
// a caption, a record name and a module code. Both kinds go through the same loop, so a rule that
// holds for only one of them fails here.
TEST(CategorizedKind, SettingsAndRecordsOfBothDirectories)
{
    // The expected texts are written out in full, not assembled, so they pin the naming. For goods
    // in module 01009, the list view is v_aa_goodslist, the key goodsid, the category table
    // aa_goodstype, and the add, modify, delete and export rights are the module code followed by
    // 03, 04, 05 and 10.
    const struct
    {
        masterdata::CategorizedKind kind;
        const char *caption, *gridName, *listView, *key, *sort, *categoryTable, *categoryKey, *exportRight;
        const char *table, *add, *modify, *remove;
    } cases[] = {
        {{QStringLiteral("客户目录"), QStringLiteral("company"), QStringLiteral("01006"), {}},
         "客户目录", "客户目录主项", "v_aa_companylist a", "companyid", "companyid asc", "aa_companytype",
         "companytypeid", "0100610", "aa_company", "0100603", "0100604", "0100605"},
        {{QStringLiteral("产品目录"), QStringLiteral("goods"), QStringLiteral("01009"), {}},
         "产品目录", "产品目录主项", "v_aa_goodslist a", "goodsid", "goodsid asc", "aa_goodstype", "goodstypeid",
         "0100910", "aa_goods", "0100903", "0100904", "0100905"},
    };
    // Captions and grid names hold Chinese text and are decoded as UTF-8; the other expected
    // values are plain ASCII, for which Latin-1 is enough.
    for (const auto &c : cases) {
        const coreui::DirectorySettings s = masterdata::CategorizedSettings(c.kind);
        EXPECT_EQ(s.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(s.moduleCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(s.gridName, QString::fromUtf8(c.gridName));
        EXPECT_EQ(s.listView, QLatin1String(c.listView));
        EXPECT_EQ(s.keyColumn, QLatin1String(c.key));
        EXPECT_EQ(s.sort, QLatin1String(c.sort));
        EXPECT_EQ(s.categoryTable, QLatin1String(c.categoryTable));
        EXPECT_EQ(s.categoryKey, QLatin1String(c.categoryKey));
        EXPECT_EQ(s.exportRight, QLatin1String(c.exportRight));
        const masterdata::DirectoryRecords r = masterdata::CategorizedRecords(c.kind);
        EXPECT_EQ(r.table, QLatin1String(c.table));
        EXPECT_EQ(r.addRight, QLatin1String(c.add));
        EXPECT_EQ(r.modifyRight, QLatin1String(c.modify));
        EXPECT_EQ(r.deleteRight, QLatin1String(c.remove));
    }
}
