#pragma once

#include "coreui/GridColumn.h"

#include <QList>
#include <QString>

namespace core {
class HttpClient;
class MemTable;
} // namespace core

namespace shell {

// The two lists of the log-in dialog.
enum LoginPopupKinds { PopupAccountSets = 0, PopupOperators = 1 };

// The search condition of the lists: " 1=1" for an empty search, else the
// LIKE pieces over the list's columns with the text's quotes doubled.
QString LoginPopupFilter(int popupKind, const QString &searchText);
// "a.useflag=0" or "a.loginflag_p=1", followed by " and " + the filter.
QString LoginPopupCondition(int popupKind, const QString &filter);

// The list's columns, read-only with centred captions: the account set's
// name; the operator's code, name, mnemonic, department and the
// administrator flag as a check box.
QList<coreui::GridColumn> LoginPopupColumns(int popupKind);

// AA_GetLoginData: fills `target` with the list's rows. Returns "ok" when there
// is nothing to report, else the text to show (the server's msg, or the
// list's failure text when the reply could not be read).
QString PostGetLoginData(core::HttpClient &client, const QString &baseUrl, core::MemTable &target, int accountId,
                         int operatorId, int popupKind, const QString &condition);

} // namespace shell
