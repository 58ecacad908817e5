#pragma once

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>

namespace core
{

// Rights codes are "01" + a 3-digit module + a 2-digit action; the operator's
// granted codes are held as one text (rightdetail), his profile name as another.
inline constexpr char16_t kAdministratorRightName[] = u"管理员权限";
// Held like a code in rightdetail: keeps a non-administrator to his own department.
inline constexpr char16_t kOwnDepartmentRight[] = u"qvxsoft";

inline constexpr char16_t kRightBrowseProductPictures[] = u"0101002";
inline constexpr char16_t kRightBrowseStaffPictures[] = u"0100402";

// The two menu paths that missing-right messages name.
inline constexpr char16_t kStaffMenuPath[] = u"员工目录->员工资料->";
inline constexpr char16_t kMasterDataMenuPath[] = u"基础数据->员工资料->";

// The missing-right message: "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在"
// + path + module + "中添加【" + action + "】权限！"
QString MissingRightMessage(const QString &menuPath, const QString &moduleCaption,
                            const QString &actionCaption);
// Refusal of the attachment lists without their browse right.
QString ProductPicturesDeniedMessage();
QString StaffPicturesDeniedMessage();
// Refusal of the commands reserved to administrators.
QString AdministratorOnlyMessage();

// The operator's rights as the session holds them.
struct OperatorRights {
    QString rightName;
    QString rightDetail;
    int departmentId = 0;
};

// True for an administrator profile (its name contains "管理员权限").
bool IsAdministrator(const QString &rightName);
// The granted codes of a rightdetail text: its pieces between separators
// (commas, spaces, ...); a run of digits whose length is a multiple of seven
// holds several codes written together.
QSet<QString> GrantedCodes(const QString &rightDetail);
// True for an administrator, else when code is one of the granted codes
// (a whole code: part of a code, or the end of one and the start of the
// next, grants nothing).
bool HasRight(const OperatorRights &rights, const QString &code);
// A where-text piece restricting a list to the operator's department for a
// non-administrator holding the own-department right; otherwise empty.
QString DepartmentCondition(const OperatorRights &rights, const QString &prefix);

// The same checks for the operator logged in to this session.
OperatorRights SessionRights();
bool HasRight(const QString &code);
QString DepartmentCondition(const QString &prefix);

// The where text of a quick-filter word; dateColumn is chosen by the program.
QString QuickFilterCondition(const QString &word, const QString &dateColumn);
// A date text normalised: "yyyy-mm-dd" for kinds 0, 2, 3, else with the time.
// A value that is no date gives an empty text, or today for kind 2.
QString FormatDateText(int kind, const QString &value);
QString FormatDateText(int kind, const QString &value, const QDate &today);
// Parses a date-time the way the session's formats ("yyyy-mm-dd", "hh:mm:ss") read.
bool ParseSessionDateTime(const QString &text, QDateTime *result);
// The upload limit of attachments: at most 51200 KB.
bool IsSizeAllowed(qint64 sizeInKilobytes);

} // namespace core
