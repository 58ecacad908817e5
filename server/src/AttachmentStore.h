#pragma once

#include "MethodContext.h"
#include "UploadSpool.h"

#include <filesystem>
#include <optional>
#include <string>

namespace server {

// The attachment store: the files of aa_picfile rows under their stored names
// (a braced upper-case GUID and a short extension), and the small pictures
// made of stored pictures ("l_" for lists, "s_" for the product directory).
class AttachmentStore
{
public:
    static std::filesystem::path folder(Database &db);
    // A stored name, or with allowSmall one of its small-picture names.
    static bool isStoredName(const std::string &name, bool allowSmall);
    // The stored name behind a small-picture name.
    static std::string baseName(const std::string &name);
    // Throws unless the operator may read the attachment file of that name:
    // a name of the store's form whose row, when it has one, is not
    // confidential, or the operator holds 0102302.
    static std::filesystem::path requireReadable(MethodContext &ctx, Connection &c, const Operator &op,
                                                 const std::string &name);
    // Stores an upload's file under its name and, for a picture, makes its
    // small pictures (read from the stored file).
    static void store(Database &db, const std::string &name, UploadSpool &upload, bool picture);
    // Removes a file with its small pictures.
    static void remove(Database &db, const std::string &name);
    // At start: removes the files of the store's form that no account set's
    // aa_picfile row names (an upload whose server was killed between storing
    // its file and committing its row), with their small pictures; every
    // other file stays. Nothing is removed when an account set cannot be
    // read. Returns the number of files removed.
    static int removeUnlisted(Database &db);
    // The length of a file's Base64 text and its characters [start, end),
    // read from the file piece by piece.
    static long long base64Length(long long fileBytes);
    static std::string base64Range(const std::filesystem::path &file, long long start, long long end);
};

} // namespace server
