-- Connection database: the last server connection that succeeded (at most one row).
-- The verification code is stored protected, never in the clear.
PRAGMA user_version = 1;
CREATE TABLE srvcfg (
    srvflag INTEGER NOT NULL DEFAULT 0, -- 0 address, 1 domain name, 2 account name
    srvname TEXT NOT NULL DEFAULT '',
    srvport INTEGER NOT NULL DEFAULT 6082,
    srvpwd TEXT NOT NULL DEFAULT ''
);
