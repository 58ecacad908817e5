#pragma once

#include "core/MemTable.h"
#include "core/PagingState.h"
#include "coreui/FirstShowDialog.h"

#include <QPointer>

#include <QAbstractItemView>
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace coreui
{
class ActivityIndicator;
class ConfiguredGrid;
class PagingBar;
} // namespace coreui

namespace bills
{

// The modal goods picker "批量选择产品": products found in the category tree
// and in a paged, searchable list with thumbnails ("选择产品主项"); the checked
// ones are handed to the caller's line table, which runs its own posting
// rule on every line.
class GoodsPicker : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit GoodsPicker(QWidget *parent = nullptr);
    ~GoodsPicker() override;

    // The caller's line grid (held still while the picker works) and lines.
    void setCallerGrid(QAbstractItemView *grid) { m_callerGrid = grid; }
    void setCallerLines(core::MemTable *lines) { m_callerLines = lines; }

    QTreeWidget *categoryTree() const { return m_tree; }
    QLineEdit *searchBox() const { return m_searchBox; }
    QCheckBox *continuousBox() const { return m_continuousBox; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    const core::MemTable &goods() const { return m_goods; }
    coreui::PagingBar *pagingBar() const { return m_pagingBar; }
    QMenu *gridMenu() const { return m_gridMenu; }
    const core::PagingState &paging() const { return m_paging; }
    // The where text of the last list read.
    const QString &where() const { return m_where; }

  public Q_SLOTS:
    // "查询" (and Enter in the search box).
    void search();
    // A paging link.
    void page(core::PageAction action);
    // "刷新": the same read again.
    void reloadPage();
    // "选择": the checked products into the caller's lines.
    void chooseCheckedGoods();
    // The tree menu's "刷新".
    void reloadTree();

  Q_SIGNALS:
    void treeLoaded();
    // The list is shown (rows, paging, status).
    void pageLoaded();
    // The thumbnails of the list are shown.
    void thumbnailsLoaded();
    // A hand-over has ended with this result ("" when every product went).
    void goodsChosen(const QString &result);

  protected:
    void firstShown() override;

  private:
    void applyGridCfg();
    void treeClicked();
    void loadPage();
    void addProduct();
    void modifyProduct();

    QPointer<QAbstractItemView> m_callerGrid;
    core::MemTable *m_callerLines = nullptr;
    core::MemTable m_goods;
    core::PagingState m_paging;
    QString m_baseCondition = QStringLiteral("1=1");
    QString m_where;

    QTreeWidget *m_tree;
    coreui::ActivityIndicator *m_treeBusy;
    QLineEdit *m_searchBox;
    QCheckBox *m_continuousBox;
    coreui::ConfiguredGrid *m_grid;
    QMenu *m_gridMenu;
    coreui::PagingBar *m_pagingBar;
};

} // namespace bills
