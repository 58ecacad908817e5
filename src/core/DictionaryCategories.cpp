/*
 * Builds one constant table of categories on first use and hands out references and pointers into
 * it. Both lookups walk that table from the front and compare the whole text exactly, so row order
 * decides the result when several rows match. Nothing changes the list after it is built, so a
 * returned pointer stays good until the program's static objects are destroyed.
 */
#include "core/DictionaryCategories.h"

namespace core
{

const QList<DictionaryCategory> &DictionaryCategories()
{
    // The initialisers are positional and follow the field order of the struct, so moving a field
    // there shifts the values here. A row's condition and typeflag must agree: "typeflag=1" goes
    // with 1, and no condition goes with -1.
    static const QList<DictionaryCategory> categories = {
        {QStringLiteral("材质列表"), QStringLiteral("aa_texture"), QStringLiteral("textureid"), QStringLiteral("材质"), {}, -1, 50},
        {QStringLiteral("产地列表"), QStringLiteral("aa_parea"), QStringLiteral("pareaid"), QStringLiteral("产地"), {}, -1, 50},
        {QStringLiteral("计量单位"), QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("单位"), {}, -1, 50},
        {QStringLiteral("品牌列表"), QStringLiteral("aa_brand"), QStringLiteral("brandid"), QStringLiteral("品牌"), {}, -1, 50},
        {QStringLiteral("颜色列表"), QStringLiteral("aa_color"), QStringLiteral("colorid"), QStringLiteral("颜色"), {}, -1, 50},
        {QStringLiteral("产品模板"), QStringLiteral("aa_chargemodal"), QStringLiteral("chargemodalid"), QStringLiteral("模板"), {}, -1, 50},
        {QStringLiteral("收款方式"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式"), {}, -1, 50},
        {QStringLiteral("单据备注"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("备注"), QStringLiteral("typeflag=0"), 0, 255},
        {QStringLiteral("单据说明"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("说明"), QStringLiteral("typeflag=1"), 1, 255},
        {QStringLiteral("自定义1"), QStringLiteral("aa_userdef"), QStringLiteral("userdefid"), QStringLiteral("自定义1"), QStringLiteral("typeflag=0"), 0, 50},
        {QStringLiteral("自定义2"), QStringLiteral("aa_userdef"), QStringLiteral("userdefid"), QStringLiteral("自定义2"), QStringLiteral("typeflag=1"), 1, 50},
        {QStringLiteral("自定义3"), QStringLiteral("aa_userdef"), QStringLiteral("userdefid"), QStringLiteral("自定义3"), QStringLiteral("typeflag=2"), 2, 50},
        {QStringLiteral("打印通道"), QStringLiteral("aa_printway"), QStringLiteral("printwayid"), QStringLiteral("通道"), {}, -1, 50},
    };
    return categories;
}

const DictionaryCategory *DictionaryCategoryByCaption(const QString &caption)
{
    for (const DictionaryCategory &c : DictionaryCategories())
        if (c.caption == caption)
            return &c;
    return nullptr;
}

// A shared table yields its first row: "aa_remark" gives "单据备注" with typeflag 0, never "单据说明". The
// later rows can be reached by caption.
const DictionaryCategory *DictionaryCategoryByTable(const QString &table)
{
    for (const DictionaryCategory &c : DictionaryCategories())
        if (c.table == table)
            return &c;
    return nullptr;
}

} // namespace core
