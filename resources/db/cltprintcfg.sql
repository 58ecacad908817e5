-- Print-configuration database: the report templates this client knows.
-- defaultstyle keeps the yes/no values of the original store (yes = -1, no = 0),
-- so that the lists' ascending sort puts the default template first.
PRAGMA user_version = 1;
CREATE TABLE printcfg (
    RecID INTEGER PRIMARY KEY AUTOINCREMENT,
    stylename TEXT NOT NULL DEFAULT '',
    DefaultName TEXT NOT NULL DEFAULT '',
    MydefineName TEXT NOT NULL DEFAULT '',
    PrintFile TEXT NOT NULL DEFAULT '',
    curno INTEGER NOT NULL DEFAULT 0,
    flag1 INTEGER NOT NULL DEFAULT 0,
    flag2 INTEGER NOT NULL DEFAULT 0,
    qty INTEGER NOT NULL DEFAULT 2,
    defaultstyle INTEGER NOT NULL DEFAULT 0,
    remark TEXT NOT NULL DEFAULT '',
    postop TEXT NOT NULL DEFAULT '',
    postaccountid INTEGER NOT NULL DEFAULT 0,
    postdatetime TEXT NOT NULL DEFAULT ''
);
CREATE INDEX printcfg_printfile ON printcfg (PrintFile);
