// The data folder at start: its databases private to the server's user, and
// the attachment store without files that no attachment row names.

#include "ServerFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace servertest {
namespace {

namespace fs = std::filesystem;

class DataFolderStart : public ServerFixture
{
protected:
    // The server stopped and started again on the same folder, as after a
    // crash or an upgrade.
    void restart(const std::function<void()> &whileStopped = {})
    {
        m_server->stop();
        m_server.reset();
        if (whileStopped)
            whileStopped();
        m_server = std::make_unique<server::ReceiptServer>(m_options);
        m_server->open();
        m_port = m_server->start();
        ASSERT_GT(m_port, 0);
    }
    fs::path folder() const { return m_options.dataFolder; }
    static unsigned modeOf(const fs::path &path)
    {
        struct stat st = {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    // The database files and the folder with their modes ("name 600 ...").
    std::string modes() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".db") != std::string::npos)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        char text[16];
        std::snprintf(text, sizeof text, "%o", modeOf(folder()));
        std::string out = std::string("folder ") + text;
        for (const std::string &name : names) {
            std::snprintf(text, sizeof text, "%o", modeOf(folder() / name));
            out += " " + name + " " + text;
        }
        return out;
    }
};

TEST_F(DataFolderStart, TheDatabasesAreTheServerUsersOnly)
{
    // A log-in and a write, so that every database and its journal files are there.
    ASSERT_EQ(msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":"aa_unit","fldcontent":"name='只'","checkid":"unitid=1","checkfld":"1=0","condition":"unitid=1"})")), "");
    const std::string expected = "folder 700 account1.db 600 account1.db-shm 600 account1.db-wal 600 account2.db 600 "
                                 "account2.db-shm 600 account2.db-wal 600 system.db 600 system.db-shm 600 "
                                 "system.db-wal 600";
    EXPECT_EQ(modes(), expected);
    // A folder an earlier version made readable to everyone is closed at start.
    for (const auto &entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().find(".db") != std::string::npos)
            fs::permissions(entry.path(), fs::perms(0644));
    fs::permissions(folder(), fs::perms(0755));
    restart();
    ASSERT_EQ(msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":"aa_unit","fldcontent":"name='个'","checkid":"unitid=1","checkfld":"1=0","condition":"unitid=1"})")), "");
    EXPECT_EQ(modes(), expected);
    // A new account set's database is private from its first byte.
    const int id = m_server->database().createAccountSet("新账套");
    EXPECT_EQ(modeOf(folder() / ("account" + std::to_string(id) + ".db")), 0600u);
}

TEST_F(DataFolderStart, AStoredFileWithoutItsRowIsRemovedAtStart)
{
    const fs::path store = folder() / "files" / "attach";
    const std::string listed = scalar("SELECT filename FROM aa_picfile ORDER BY picfileid LIMIT 1");
    const std::string orphan = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg";
    auto write = [&](const std::string &name) { std::ofstream(store / name, std::ios::binary) << "bytes"; };
    // What an upload killed between its file and its row leaves, and files
    // that are not the store's to judge.
    for (const std::string &name : {orphan, "l_" + orphan, "s_" + orphan, std::string("readme.txt"),
                                    std::string("{not-a-guid}.png")})
        write(name);
    ASSERT_TRUE(fs::exists(store / listed));
    restart();
    for (const std::string &name : {orphan, "l_" + orphan, "s_" + orphan})
        EXPECT_FALSE(fs::exists(store / name)) << name;
    for (const std::string &name : {listed, "l_" + listed, "s_" + listed, std::string("readme.txt"),
                                    std::string("{not-a-guid}.png")})
        EXPECT_TRUE(fs::exists(store / name)) << name;
    // A row of the second account set keeps its file too, whatever the letter case of its name.
    write(orphan);
    execute("INSERT INTO aa_picfile (referbilltype, refermasterid, referdetailid, filename) VALUES (0, 1, 1, '" +
                std::string("{6f9619ff-8b86-d011-b42d-00c04fc964ff}.jpg") + "')",
            2);
    restart();
    EXPECT_TRUE(fs::exists(store / orphan));
    // While an account set's database is missing, its rows are unknown: no
    // file is judged, and the database is not made for it.
    const std::string another = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.png";
    write(another);
    restart([&] {
        for (const char *suffix : {"", "-wal", "-shm"})
            fs::remove(folder() / (std::string("account2.db") + suffix));
    });
    EXPECT_TRUE(fs::exists(store / another));
    EXPECT_FALSE(fs::exists(folder() / "account2.db"));
}

} // namespace
} // namespace servertest
