#pragma once

#include <QString>
#include <QVariant>

class QWidget;

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace coreui
{

// Grid and label configuration: every configurable grid builds its columns at
// run time from configuration rows (one per column), preferring the
// operator's copy on the server (aa_stafflvcfg) and falling back to the
// factory rows of the local grid-layout database (s_gridcfg). The same rows
// caption the labels of the record and bill windows.
//
// Each load fills the caller's own table: two windows that load at the same
// time never read each other's configuration.

inline constexpr auto kOwnGridCfg = u"自定义配置";
inline constexpr auto kDefaultGridCfg = u"默认配置";

// The operator's rows of the grid, or the factory rows when he has none (or
// the read failed). Returns "自定义配置" or "默认配置". With shownOnly only the
// shown rows. A null client: a client of its own with the standard settings.
QString LoadGridCfg(core::MemTable &rows, const QString &gridName, bool shownOnly,
                    core::HttpClient *client = nullptr);
// The factory rows. On a failure of the local read the table stays closed.
void LoadDefaultGridCfg(core::MemTable &rows, const QString &gridName, bool shownOnly);
// The operator's shown rows of the label set, or all its factory rows.
void LoadLabelCfg(core::MemTable &rows, const QString &gridName, core::HttpClient *client = nullptr);
void LoadDefaultLabelCfg(core::MemTable &rows, const QString &gridName);

// The server read's where and sort texts.
QString GridCfgWhereText(int opid, const QString &gridName, bool shownOnly);
QString GridCfgSortText(bool shownOnly);

// The configured caption for a label caption ("单据编号：" → "编号："), or
// empty text when the label set has no row whose d_colcaption + "：" matches.
QString LabelCaptionFor(const core::MemTable &labels, const QString &caption);
// Relabels the visible labels inside the container and its nested containers.
// A label the set has no row for keeps its caption; a set that did not load
// (closed) changes no label.
void ApplyLabelCaptions(QWidget *container, const core::MemTable &labels);
// Sets the enabled check boxes placed directly on the panel.
void SetPanelCheckBoxes(QWidget *panel, bool checked);

enum class SummaryKind { Average, Count, Max, Min, None, Sum };
enum class SummaryPosition { Footer, GroupFooter };
SummaryKind SummaryKindOf(int code);
SummaryPosition SummaryPositionOf(int code);

// The number formats of the account set: kind 0 quantity, 1 price, 2 amount;
// empty for other kinds. The first form reads the session's settings.
QString NumberDisplayFormat(int kind);
QString NumberDisplayFormat(int kind, int thousandsSwitch, int decimals);
// The display format of a configuration row's d_coldisplayformat code.
QString DisplayFormatFor(const QString &code);
// The integer part (part 0) or the fractional part with its "." of a value in
// the kind's number format.
QString FormatNumberPart(int part, int kind, double value);

// A number written with a display format of the configuration ("#,##0.00",
// "0.0", "#.####"): "0" a digit always shown, "#" a digit shown when
// significant, "," anywhere before the point switches thousands separators on.
// Values are rounded half away from zero. An empty format: the plain decimal text.
QString FormatFloat(const QString &format, double value);
// A cell value written with a display format: numbers by FormatFloat, dates
// and times by a date format ("yyyy-mm-dd hh:nn:ss"), anything else as text.
QString FormatDisplayValue(const QVariant &value, const QString &format);

} // namespace coreui
