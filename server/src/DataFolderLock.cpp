#include "DataFolderLock.h"

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace server {

DataFolderLock::DataFolderLock(const std::filesystem::path &folder)
{
    const std::filesystem::path file = folder / kFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    // The holder's process id, for whoever looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) < 0) {
        // Only informative: the lock is what counts.
    }
    m_fd = fd;
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace server
