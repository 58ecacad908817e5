#pragma once

#include "coreui/FirstShowDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace masterdata
{

// "批量更新": chooses the one value a batch update writes into every selected
// product or customer: a dictionary entry in use (kinds 0 texture, 1 origin,
// 2 unit, 3 brand, 4 colour; an empty first entry means none) or the stop
// flag (kinds -10 products, -11 customers: "启用" 0, "停用" 1, preselected).
class BatchValuePicker : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit BatchValuePicker(int patchKind, QWidget *parent = nullptr);

    bool confirmed() const { return m_confirmed; }
    qint64 chosenId() const { return m_chosenId; }
    QString chosenText() const { return m_chosenText; }
    // The name column of the product row the update writes; empty for the flags.
    QString nameField() const { return m_nameField; }

    QComboBox *choiceBox() const { return m_box; }
    QLabel *label() const { return m_label; }
    QPushButton *confirmButton() const { return m_ok; }

  Q_SIGNALS:
    void choicesLoaded();

  protected:
    void firstShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void confirm();

    int m_kind;
    bool m_confirmed = false;
    qint64 m_chosenId = 0;
    QString m_chosenText;
    QString m_table, m_key, m_nameField;
    QLabel *m_label;
    QComboBox *m_box;
    QLabel *m_loadFailed;
    QPushButton *m_ok;
};

} // namespace masterdata
