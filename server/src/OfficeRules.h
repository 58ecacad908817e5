#pragma once

#include "MethodContext.h"

#include <string>

namespace server {

// What the server decides about the announcements (oa_callboard) and the
// notebook (oa_note), whatever the client sends:
// - the coded rights of their writes: announcements 01019xx, notes 01018xx;
// - only the author (opid) changes or deletes an announcement or a note; the
//   author and the one who saved last (updateopid) are the request's operator;
// - the read count of an announcement ("viewcnt=viewcnt+1" and nothing else)
//   is raised by any operator, without a right;
// - a note with flag 1 is private: the reads of oa_note and v_oa_note list
//   the operator's own notes and the others' shared ones (flag 0).
class OfficeRules
{
public:
    static bool governs(const std::string &table);

    // Whether an update's set text is the read count of an announcement.
    static bool isReadCount(const std::string &table, const std::string &set);
    // Throws the refusal when a row the condition names belongs to another
    // author; the restriction the write then runs with ("" for other tables).
    static std::string requireAuthor(Connection &c, const Operator &op, const std::string &table,
                                     const std::string &condition, bool deleting);

    // The author and the last saver of a new row, and the last saver of updated rows.
    static void stampInsert(Connection &c, const std::string &table, long long id, const Operator &op);
    static void stampUpdate(Connection &c, const std::string &table, const std::string &condition,
                            const Operator &op);

    // The rows a read of the table may see ("" for other tables: all).
    static std::string readRestriction(const std::string &table, const Operator &op);
};

} // namespace server
