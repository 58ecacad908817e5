#pragma once

#include "core/SearchWhere.h"

#include <QObject>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace coreui
{

// The search row of a paged list, added to `row`: "字段名：" with the search
// modes (searchModeBox), "条件：" with the search box (searchBox) and "查询"
// (searchButton). "查询" and Enter make the mode's condition
// (core::BuildSearchWhere; a mode that reads nothing does nothing); choosing
// a mode without a pattern ("显示全部") drops the condition at once, any
// other mode puts the focus into the search box. The list takes each new
// condition from conditionChanged and reads its first page again.
class SearchRow : public QObject
{
    Q_OBJECT
  public:
    SearchRow(QHBoxLayout *row, const QList<core::SearchMode> &modes, QWidget *parent);

    QComboBox *modeBox() const { return m_modeBox; }
    QLineEdit *searchBox() const { return m_searchBox; }
    QPushButton *searchButton() const { return m_searchButton; }

    // "查询".
    void search();

  Q_SIGNALS:
    void conditionChanged(const QString &baseWhere);

  private:
    void modeChosen(int index);

    QList<core::SearchMode> m_modes;
    QComboBox *m_modeBox;
    QLineEdit *m_searchBox;
    QPushButton *m_searchButton;
};

} // namespace coreui
