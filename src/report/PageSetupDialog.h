#pragma once

#include "ReportTemplate.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace report {

// Paper (named sizes or a custom size in mm), orientation, margins, printer and copies.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    PageSetupDialog(const PageSetup &page, QWidget *parent = nullptr);
    PageSetup page() const;

private:
    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_height;
    QCheckBox *m_landscape;
    QDoubleSpinBox *m_left, *m_top, *m_right, *m_bottom;
    QComboBox *m_printer;
    QSpinBox *m_copies;
};

} // namespace report
