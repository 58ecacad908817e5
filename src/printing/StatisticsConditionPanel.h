#pragma once

#include "printing/StatisticsConditions.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;

namespace core
{
class MemTable;
}
namespace coreui
{
class ActivityIndicator;
class CodeNamePickList;
class NamePickList;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace printing
{

// The condition panel of the statistics windows: three tabs of condition rows,
// each with a check box before its label; date rows with two pickers, text
// rows, the bill-state list and five pick boxes filled from their pick lists.
class StatisticsConditionPanel : public QWidget
{
    Q_OBJECT
  public:
    explicit StatisticsConditionPanel(QWidget *parent = nullptr);

    // What the panel holds now, and setting it.
    StatisticsConditions conditions() const;
    void setConditions(const StatisticsConditions &conditions);

    // "全勾" and "全清": every row's check box on the three tabs.
    void setAllTicked(bool ticked);
    // Relabels the rows from a label set.
    void applyLabels(const core::MemTable &labels);
    // The indicator that turns while the label set loads.
    void setLabelsLoading(bool on);
    bool labelsLoading() const;

    QTabWidget *tabs() const { return m_tabs; }
    QWidget *page(int index) const { return m_pages[std::size_t(index)]; }
    QCheckBox *tick(ConditionRow row) const { return m_ticks[std::size_t(row)]; }
    QDateEdit *fromEdit(ConditionRow row) const { return m_from[std::size_t(row)]; }
    QDateEdit *toEdit(ConditionRow row) const { return m_to[std::size_t(row)]; }
    // The text box or pick box of a text row.
    QLineEdit *textEdit(ConditionRow row) const { return m_texts[std::size_t(row)]; }
    QComboBox *stateBox() const { return m_state; }
    coreui::PickBox *pickBox(ConditionRow row) const;
    coreui::CodeNamePickList *codeNameList() const { return m_codeNameList; }
    coreui::NamePickList *nameList() const { return m_nameList; }

  protected:
    // The Down key in a pick box drops its list down.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Prepares the pick list of a pick box as it drops down.
    void preparePickList(ConditionRow row);

    QTabWidget *m_tabs;
    std::array<QWidget *, 3> m_pages{};
    std::array<QCheckBox *, kConditionRowCount> m_ticks{};
    std::array<QDateEdit *, kConditionRowCount> m_from{};
    std::array<QDateEdit *, kConditionRowCount> m_to{};
    std::array<QLineEdit *, kConditionRowCount> m_texts{};
    QComboBox *m_state = nullptr;
    coreui::ActivityIndicator *m_labelsBusy = nullptr;
    coreui::PopupPanel *m_codeNamePanel;
    coreui::PopupPanel *m_namePanel;
    coreui::CodeNamePickList *m_codeNameList;
    coreui::NamePickList *m_nameList;
};

} // namespace printing
