#pragma once

#include <filesystem>

namespace server {

// Claims a data folder for this process: an exclusive lock on a file in it,
// held until the object ends (or the process does, however it ends). Two
// servers on one folder would each keep their own cached page orders and
// write the same databases behind each other's back.
class DataFolderLock
{
public:
    explicit DataFolderLock(const std::filesystem::path &folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // False when another process (or another server here) holds the folder.
    bool held() const { return m_fd >= 0; }

    static constexpr const char *kFileName = "receipt-server.lock";

private:
    int m_fd = -1;
};

} // namespace server
